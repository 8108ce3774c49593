#include "platform/linux/terminal_keys_linux.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

#include "platform/terminal_key_bytes.hpp"

namespace qvo {
namespace {

// Shared with the Ctrl-Z handler, which must give the user's modes back before the stop:
// a signal handler reaches no object.
termios userModes{};
volatile sig_atomic_t keyModesSet = 0;

void GiveModesBack() {
  if (keyModesSet) tcsetattr(STDIN_FILENO, TCSANOW, &userModes);
  keyModesSet = 0;
}

// Only async-signal-safe calls. The applet stops here and carries on from here on SIGCONT.
void OnTerminalStop(int) {
  GiveModesBack();
  kill(getpid(), SIGSTOP);
}

bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Ctrl-Z waits until the modes are taken and known to be, so that it gives them back.
void TakeKeyModes() {
  if (keyModesSet) return;
  sigset_t stop, before;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, &before);
  if (tcgetattr(STDIN_FILENO, &userModes) == 0) {
    termios keys = userModes;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 0;
    keys.c_cc[VTIME] = 0;
    keyModesSet = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void CatchTerminalStop() {
  struct sigaction action {};
  action.sa_handler = OnTerminalStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

}  // namespace

TerminalKeys::TerminalKeys() : isTerminal_(isatty(STDIN_FILENO) == 1) {
  if (isTerminal_) CatchTerminalStop();
}

TerminalKeys::~TerminalKeys() {
  if (isTerminal_ && InForeground()) GiveModesBack();
}

bool TerminalKeys::PollKeyboard() {
  escapeDown_ = false;
  if (!isTerminal_ || !InForeground()) return false;
  TakeKeyModes();
  if (!keyModesSet) return false;
  char bytes[64];
  ssize_t count = 0;
  while ((count = read(STDIN_FILENO, bytes, sizeof bytes)) > 0) {
    const TerminalKeyPresses presses =
        ParseTerminalKeys(std::string_view(bytes, static_cast<size_t>(count)));
    escapeDown_ = escapeDown_ || presses.escape;
    buttons_ |= presses.buttons;
  }
  return true;
}

bool TerminalKeys::IsKeyDown(int scanCode) const {
  return scanCode == kEscapeScanCode && escapeDown_;
}

uint32_t TerminalKeys::TakeSoftButtons() {
  const uint32_t buttons = buttons_;
  buttons_ = 0;
  return buttons;
}

}  // namespace qvo
