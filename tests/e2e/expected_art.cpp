// Prints the terminal preview of a page as the applet should show it, for the tmux test:
//   expected_art status
//   expected_art stats NAME CLIENT   (the fake client's default values)
//   expected_art --rows ...          the same as 43 lines of '#' (lit) and '.' (dark)
#include <cstdio>
#include <string>

#include "lcd/sdk/terminal_art.hpp"
#include "tests/e2e/support/lcd_frames.hpp"

int main(int argc, char** argv) {
  using namespace qvo;
  const bool rows = argc > 1 && std::string(argv[1]) == "--rows";
  if (rows) {
    --argc;
    ++argv;
  }
  const std::string page = argc > 1 ? argv[1] : "";
  e2e::LcdFrame frame;
  if (page == "status" && argc == 2) {
    frame = e2e::ExpectedStatusFrame();
  } else if (page == "stats" && argc == 4) {
    const CharacterStats stats{argv[2], 45, 617, 1000, 880, 1000, 880658, 12, 154, 87};
    frame = e2e::ExpectedStatsFrame(stats, std::stoi(argv[3]));
  } else {
    std::fputs("usage: expected_art [--rows] status | stats NAME CLIENT\n", stderr);
    return 2;
  }
  if (rows) {
    std::fputs(e2e::FrameArt(frame).c_str(), stdout);
    return 0;
  }
  LcdBitmap bitmap;
  bitmap.pixels = frame;
  std::fputs(LcdAsBlockArt(bitmap).c_str(), stdout);
  return 0;
}
