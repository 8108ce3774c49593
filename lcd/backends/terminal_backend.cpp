/*
 * Draws each frame as coloured text on standard output and takes the soft buttons from a key
 * reader it does not own. OpenScreen clears the terminal and hides the cursor, each ShowFrame
 * overwrites the picture from the top-left corner, and CloseScreen gives colours and cursor back.
 */
#include "lcd/backends/terminal_backend.hpp"

#include <cstdio>
#include <string>

#include "lcd/lcd_sdk.hpp"
#include "lcd/backends/terminal_art.hpp"

namespace qvo {
namespace {

constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";
constexpr const char* kClearScreen = "\x1b[2J";
constexpr const char* kHome = "\x1b[H";
// Black on white, as the LCD shows it.
constexpr const char* kLcdColours = "\x1b[30;47m";
constexpr const char* kPlainColours = "\x1b[0m";
constexpr const char* kKeyHelp =
    "Keys: 1 previous client   2 next client   3 stats/session page   Esc quit";

void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

uint32_t TerminalBackend::Start() {
  return outputIsTerminal_ ? kLcdSuccess : kLcdServerUnavailable;
}

void TerminalBackend::Stop() {}

uint32_t TerminalBackend::OpenScreen(std::string_view appName) {
  title_ = appName;
  Write(std::string(kClearScreen) + kHideCursor);
  return 0;
}

void TerminalBackend::CloseScreen() { Write(std::string(kPlainColours) + kShowCursor + "\n"); }

uint32_t TerminalBackend::ShowFrame(const LcdBitmap& bitmap) {
  // Going home without clearing avoids a blank flash between frames; it works because the art has
  // the same size every time.
  std::string screen = std::string(kHome) + title_ + "\n" + kLcdColours;
  std::string art = LcdAsBlockArt(bitmap);
  std::string framed;
  size_t start = 0;
  for (size_t end = art.find('\n'); end != std::string::npos; end = art.find('\n', start)) {
    // Colours go off before each newline so that the background does not spill past the art's last
    // column.
    framed += art.substr(start, end - start) + kPlainColours + "\n" + kLcdColours;
    start = end + 1;
  }
  Write(screen + framed + kPlainColours + kKeyHelp + "\n");
  return 0;
}

uint32_t TerminalBackend::ReadButtons(uint32_t& buttons) {
  buttons = keys_.TakeSoftButtons();
  return 0;
}

}  // namespace qvo
