#pragma once
#include <atomic>

#include "lcd/frame_exchange.hpp"
#include "platform/windows/win32.hpp"

namespace qvo {

// The "LCD-Display Simulation" window on a thread of its own. Moving or resizing a window
// runs a modal loop inside Windows on the window's thread; here that thread is not the
// loop's, so the passes keep their pace meanwhile. Frames go over through the hand-over (the
// window thread only wakes when one changed), presses come back through it.
class LcdWindow {
 public:
  explicit LcdWindow(FrameExchange& frames) : frames_(frames) {}
  ~LcdWindow() { Close(); }
  LcdWindow(const LcdWindow&) = delete;
  LcdWindow& operator=(const LcdWindow&) = delete;

  // Starts the thread and waits until the window is shown; false when it could not be made.
  bool Open();
  // The hand-over holds a new frame: the window draws it.
  void FrameChanged();
  // Destroys the window and ends its thread.
  void Close();

 private:
  static DWORD WINAPI RunThread(void* context);
  void EndThread(DWORD waitMilliseconds);

  FrameExchange& frames_;
  HANDLE thread_ = nullptr;
  HANDLE ready_ = nullptr;
  std::atomic<HWND> window_{nullptr};
};

}  // namespace qvo
