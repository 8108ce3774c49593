#pragma once
#include "platform/keyboard.hpp"

namespace qvo {

// Keys typed in the applet's terminal: Escape ends the applet, 1-4 are the soft buttons.
//
// The terminal is touched only while the applet is in its foreground process group: a
// background job that set its modes or read from it would be stopped by the terminal
// (SIGTTOU, SIGTTIN). While in front, the terminal is in non-canonical, no-echo mode with
// signals kept; Ctrl-Z gives the user's modes back before the applet stops, and they are
// taken again once the applet is back in front.
class TerminalKeys final : public Keyboard, public SoftButtonKeys {
 public:
  TerminalKeys();
  ~TerminalKeys() override;
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  bool PollKeyboard() override;
  bool IsKeyDown(int scanCode) const override;
  uint32_t TakeSoftButtons() override;

 private:
  bool isTerminal_ = false;
  bool escapeDown_ = false;
  uint32_t buttons_ = 0;
};

}  // namespace qvo
