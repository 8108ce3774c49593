#include "lcd/windows/lcd_window.hpp"

#include "platform/windows/dpi_awareness.hpp"
#include "lcd/windows/lcd_window_view.hpp"

namespace qvo {
namespace {

// A thread that does not end by then is left to the end of the process. (Wine without a window
// manager waits up to 2 s for one to confirm that a managed window is gone.)
constexpr DWORD kCloseWaitMs = 2000;

// Keys go to whichever control has the focus; the window takes its own first.
void RunMessages(LcdWindowView& view) {
  MSG message;
  while (!view.Destroyed() && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (view.TakeKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Showing, hiding and destroying the window changes which window is active, and Windows tells
// the hidden window of the loop's thread by sent messages: waiting for the window's thread
// without taking them would wait for each other.
DWORD WaitTakingSentMessages(DWORD count, const HANDLE* handles, DWORD milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = milliseconds == INFINITE
                           ? INFINITE
                           : static_cast<DWORD>(now < deadline ? deadline - now : 0);
    const DWORD woke = MsgWaitForMultipleObjects(count, handles, FALSE, left, QS_SENDMESSAGE);
    if (woke != WAIT_OBJECT_0 + count) return woke;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace

DWORD WINAPI LcdWindow::RunThread(void* context) {
  auto& self = *static_cast<LcdWindow*>(context);
  BecomePerMonitorDpiAware();
  LcdWindowView view(self.frames_);
  const bool made = view.Create();
  if (made) self.window_ = view.Window();
  SetEvent(self.ready_);
  if (made) RunMessages(view);
  return 0;
}

bool LcdWindow::Open() {
  if (thread_) return window_ != nullptr;
  ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ready_) return false;
  thread_ = CreateThread(nullptr, 0, &LcdWindow::RunThread, this, 0, nullptr);
  if (!thread_) {
    CloseHandle(ready_);
    ready_ = nullptr;
    return false;
  }
  const HANDLE waits[] = {ready_, thread_};
  WaitTakingSentMessages(2, waits, INFINITE);
  if (window_) return true;
  EndThread(INFINITE);
  return false;
}

void LcdWindow::FrameChanged() {
  if (const HWND window = window_) PostMessageW(window, kNewFrameMessage, 0, 0);
}

void LcdWindow::Close() {
  if (!thread_) return;
  if (const HWND window = window_.exchange(nullptr)) PostMessageW(window, kCloseViewMessage, 0, 0);
  EndThread(kCloseWaitMs);
}

void LcdWindow::EndThread(DWORD waitMilliseconds) {
  WaitTakingSentMessages(1, &thread_, waitMilliseconds);
  CloseHandle(thread_);
  CloseHandle(ready_);
  thread_ = ready_ = nullptr;
}

}  // namespace qvo
