#pragma once
#include <array>
#include <cstdint>

#include "lcd/frame_exchange.hpp"
#include "lcd/window_layout.hpp"
#include "platform/windows/win32.hpp"

namespace qvo {

// Posted by the loop's thread: the hand-over holds a new frame; the window is to close.
inline constexpr UINT kNewFrameMessage = WM_APP + 1;
inline constexpr UINT kCloseViewMessage = WM_APP + 2;

inline constexpr const wchar_t* kLcdWindowTitle = L"LCD-Display Simulation";

// The LCD window as its own thread sees it: the page as a 1-bit DIB drawn at a whole-number
// scale (nearest neighbour, so every LCD pixel is a sharp square), the buttons under it, the
// keys. Made, used and destroyed on that one thread.
class LcdWindowView {
 public:
  explicit LcdWindowView(FrameExchange& frames) : frames_(frames) {}
  ~LcdWindowView();
  LcdWindowView(const LcdWindowView&) = delete;
  LcdWindowView& operator=(const LcdWindowView&) = delete;

  // Makes and shows the window at the default scale of its monitor's DPI.
  bool Create();
  HWND Window() const { return window_; }
  bool Destroyed() const { return destroyed_; }
  // Keys 1-4 (soft buttons) and Escape, while the window or one of its buttons has the
  // focus; true when the message was taken.
  bool TakeKey(const MSG& message);

 private:
  static constexpr size_t kRowBytes = 20;  // 160 pixels of one bit, a whole number of DWORDs

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  bool MakeButtons();
  void TakeFrame();
  void Paint();
  void EraseAroundPage(HDC dc);
  void OnCommand(int id);
  void ShowConfigMenu();
  void SetScale(int scale);
  void Snap(WPARAM edge, RECT& rect) const;
  void OnDpiChanged(int dpi, const RECT& suggested);
  void Relayout(int scale);
  void ApplyFont();
  SIZE FrameSize() const;

  FrameExchange& frames_;
  HWND window_ = nullptr;
  std::array<HWND, kWindowButtonCount> buttons_{};
  HFONT font_ = nullptr;
  WindowLayout layout_;
  bool destroyed_ = false;
  std::array<uint8_t, kRowBytes * 43> bits_{};  // row-major from the top, bit 7 first, 1 = lit
};

}  // namespace qvo
