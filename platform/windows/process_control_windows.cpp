#include <atomic>

#include "platform/process_control.hpp"
#include "platform/windows/win32.hpp"

namespace qvo {
namespace {

std::atomic<bool> stopRequested{false};

// Set with the flag, so that a sleep ends at once; manual reset: it stays set.
HANDLE StopEvent() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

// Runs on a thread of its own (console close, Ctrl+C, log-off, shutdown).
BOOL WINAPI OnConsoleControl(DWORD) {
  RequestStop();
  return TRUE;
}

}  // namespace

// The hidden window turns the session's end into RequestStop as well.
void InstallStopHandlers() {
  StopEvent();
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool StopRequested() { return stopRequested.load(); }

void RequestStop() {
  stopRequested = true;
  if (const HANDLE event = StopEvent()) SetEvent(event);
}

// Messages sent to the applet's windows (the session's end) are delivered while it waits.
void SleepMilliseconds(int milliseconds) {
  const HANDLE event = StopEvent();
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  for (ULONGLONG now = GetTickCount64(); !StopRequested() && now < deadline;
       now = GetTickCount64()) {
    const auto left = static_cast<DWORD>(deadline - now);
    const DWORD woke = event ? MsgWaitForMultipleObjects(1, &event, FALSE, left, QS_SENDMESSAGE)
                             : MsgWaitForMultipleObjects(0, nullptr, FALSE, left, QS_SENDMESSAGE);
    if (woke != WAIT_OBJECT_0 + (event ? 1 : 0)) return;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// A GUI program: it has no terminal to draw on or to read keys from.
bool StandardOutputIsTerminal() { return false; }

}  // namespace qvo
