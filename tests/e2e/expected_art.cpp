// Prints the terminal preview of a page as the applet should show it, for the tmux test, or
// checks a frame file against it (for frames made elsewhere, e.g. in a VM):
//   expected_art status
//   expected_art stats NAME CLIENT     (the fake client's default values)
//   expected_art unread CLIENT         (a stats page no value was read for)
//   expected_art session NAME RATE NEXT PLAY LEVELS
//                                      (the session page: exp an hour, seconds to the next
//                                      level, seconds played, levels gained; "-" for none)
//   expected_art match PGM PAGE...     (exit 0 when PGM shows PAGE, the clock aside)
//   expected_art --rows PAGE...        the page as 43 lines of '#' (lit) and '.' (dark)
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "lcd/backends/terminal_art.hpp"
#include "tests/e2e/support/lcd_frames.hpp"

namespace {

using namespace qvo;

std::optional<int64_t> Figure(const std::string& text) {
  if (text == "-") return std::nullopt;
  return std::stoll(text);
}

e2e::LcdFrame SessionFrame(const std::vector<std::string>& page) {
  SessionNumbers session;
  session.name = page[1];
  if (const auto rate = Figure(page[2])) session.expPerHourRecent = static_cast<double>(*rate);
  session.secondsToNextLevel = Figure(page[3]);
  session.playMilliseconds = Figure(page[4]).value_or(0) * 1000;
  session.levelsGained = static_cast<int32_t>(std::stoi(page[5]));
  return e2e::ExpectedSessionFrame(session);
}

std::optional<e2e::LcdFrame> ExpectedPage(const std::vector<std::string>& page) {
  if (page.size() == 6 && page[0] == "session") return SessionFrame(page);
  if (page.size() == 1 && page[0] == "status") return e2e::ExpectedStatusFrame();
  if (page.size() == 2 && page[0] == "unread")
    return e2e::ExpectedStatsFrame(CharacterStats{}, std::stoi(page[1]));
  if (page.size() == 3 && page[0] == "stats") {
    return e2e::ExpectedStatsFrame(e2e::FakeDefaults(page[1]), std::stoi(page[2]));
  }
  return std::nullopt;
}

int Match(const std::string& path, const e2e::LcdFrame& expected) {
  const auto seen = e2e::ReadPgmFrame(path);
  if (seen && e2e::SameButClock(*seen, expected)) return 0;
  std::printf("expected:\n%sseen in %s:\n%s", e2e::FrameArt(expected).c_str(), path.c_str(),
              seen ? e2e::FrameArt(*seen).c_str() : "(no frame)\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const bool rows = !arguments.empty() && arguments[0] == "--rows";
  if (rows) arguments.erase(arguments.begin());
  const bool match = arguments.size() > 2 && arguments[0] == "match";
  const auto frame = ExpectedPage({arguments.begin() + (match ? 2 : 0), arguments.end()});
  if (!frame) {
    std::fputs(
        "usage: expected_art [--rows | match PGM] status | stats NAME CLIENT | unread CLIENT\n"
        "       | session NAME RATE NEXT PLAY LEVELS\n",
        stderr);
    return 2;
  }
  if (match) return Match(arguments[1], *frame);
  if (rows) {
    std::fputs(e2e::FrameArt(*frame).c_str(), stdout);
    return 0;
  }
  LcdBitmap bitmap;
  bitmap.pixels = *frame;
  std::fputs(LcdAsBlockArt(bitmap).c_str(), stdout);
  return 0;
}
