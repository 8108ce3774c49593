#include "lcd/windows/lcd_window_view.hpp"

#include <algorithm>

#include "platform/process_control.hpp"
#include "platform/windows/dpi_awareness.hpp"

namespace qvo {
namespace {

constexpr const wchar_t* kWindowClass = L"QvoLcdSimulationWindow";
// Resizable, but not maximisable: a maximised window would not fit a whole-number scale.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX;
constexpr DWORD kExStyle = 0;
constexpr int kConfigButtonId = 5;
constexpr const wchar_t* kButtonLabels[kWindowButtonCount] = {L"1", L"2", L"3", L"4", L"Config"};
constexpr int kFontPoints = 9;
constexpr LPARAM kRepeatBit = 1 << 30;

bool RegisterViewClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  return registered;
}

// The keys above the letters and on the number pad.
int SoftButtonOfKey(WPARAM key) {
  if (key >= '1' && key <= '4') return static_cast<int>(key - '0');
  if (key >= VK_NUMPAD1 && key <= VK_NUMPAD4) return static_cast<int>(key - VK_NUMPAD0);
  return 0;
}

bool IsLeftEdge(WPARAM edge) {
  return edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
}
bool IsTopEdge(WPARAM edge) {
  return edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
}

}  // namespace

LcdWindowView::~LcdWindowView() {
  if (window_ && !destroyed_) DestroyWindow(window_);
  if (font_) DeleteObject(font_);
}

bool LcdWindowView::Create() {
  if (!RegisterViewClass(&LcdWindowView::Procedure)) return false;
  CreateWindowExW(kExStyle, kWindowClass, kLcdWindowTitle, kStyle | WS_CLIPCHILDREN, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                  GetModuleHandleW(nullptr), this);
  if (!window_ || !MakeButtons()) return false;
  TakeFrame();
  layout_.dpi = WindowDpi(window_);
  ApplyFont();
  SetScale(DefaultScale(layout_.dpi));
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  return true;
}

bool LcdWindowView::MakeButtons() {
  for (int i = 0; i < kWindowButtonCount; ++i) {
    buttons_[static_cast<size_t>(i)] = CreateWindowExW(
        0, L"BUTTON", kButtonLabels[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 1, 1, window_,
        reinterpret_cast<HMENU>(static_cast<intptr_t>(i + 1)), GetModuleHandleW(nullptr), nullptr);
    if (!buttons_[static_cast<size_t>(i)]) return false;
  }
  return true;
}

bool LcdWindowView::TakeKey(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
  if (message.wParam == VK_ESCAPE) {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    return true;
  }
  const int button = SoftButtonOfKey(message.wParam);
  if (button == 0) return false;
  if ((message.lParam & kRepeatBit) == 0) frames_.PressButton(button);  // held down: one press
  return true;
}

LRESULT CALLBACK LcdWindowView::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* view =
        static_cast<LcdWindowView*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    view->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
  }
  auto* view = reinterpret_cast<LcdWindowView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!view) return DefWindowProcW(window, message, wParam, lParam);
  return view->Handle(message, wParam, lParam);
}

// Closing hides the window at once and ends the applet as any stop request does: the loop
// finishes its pass and closes the LCD (this window) in order.
LRESULT LcdWindowView::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kNewFrameMessage:
      TakeFrame();
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      EraseAroundPage(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam));
      return 0;
    case WM_SIZING:
      Snap(wParam, *reinterpret_cast<RECT*>(lParam));
      return TRUE;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        Relayout(ScaleFittingClient(LOWORD(lParam), HIWORD(lParam), layout_.dpi));
      }
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      ShowWindow(window_, SW_HIDE);
      RequestStop();
      return 0;
    case kCloseViewMessage:
      ReleaseCapture();  // a move or resize in progress gives up
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      destroyed_ = true;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

// A soft button gives the keys back to the window, so that Space does not press it again.
void LcdWindowView::OnCommand(int id) {
  if (id >= 1 && id <= 4) {
    frames_.PressButton(id);
    SetFocus(window_);
  } else if (id == kConfigButtonId) {
    ShowConfigMenu();
  }
}

SIZE LcdWindowView::FrameSize() const {
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

void LcdWindowView::SetScale(int scale) {
  const WindowLayout wanted{scale, layout_.dpi};
  const SIZE frame = FrameSize();
  SetWindowPos(window_, nullptr, 0, 0, wanted.ClientWidth() + frame.cx,
               wanted.ClientHeight() + frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Relayout(scale);
}

// A dragged edge stops at the sizes of whole-number scales; the opposite edge stays.
void LcdWindowView::Snap(WPARAM edge, RECT& rect) const {
  const SIZE frame = FrameSize();
  const int scale = ScaleFittingClient(rect.right - rect.left - frame.cx,
                                       rect.bottom - rect.top - frame.cy, layout_.dpi);
  const WindowLayout fitted{scale, layout_.dpi};
  const int width = fitted.ClientWidth() + frame.cx, height = fitted.ClientHeight() + frame.cy;
  if (IsLeftEdge(edge)) {
    rect.left = rect.right - width;
  } else {
    rect.right = rect.left + width;
  }
  if (IsTopEdge(edge)) {
    rect.top = rect.bottom - height;
  } else {
    rect.bottom = rect.top + height;
  }
}

// The same size on screen on the new monitor, at the place Windows suggests.
void LcdWindowView::OnDpiChanged(int dpi, const RECT& suggested) {
  const int scale = std::max(1, (layout_.scale * dpi + layout_.dpi / 2) / layout_.dpi);
  layout_.dpi = dpi;
  ApplyFont();
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetScale(std::min(scale, kLargestScale));
}

void LcdWindowView::Relayout(int scale) {
  layout_.scale = scale;
  for (int i = 0; i < kWindowButtonCount; ++i) {
    const LayoutBox box = layout_.Button(i);
    MoveWindow(buttons_[static_cast<size_t>(i)], box.x, box.y, box.width, box.height, TRUE);
  }
  InvalidateRect(window_, nullptr, TRUE);
}

void LcdWindowView::ApplyFont() {
  const HFONT old = font_;
  font_ = CreateFontW(-MulDiv(kFontPoints, layout_.dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                      FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg 2");
  for (const HWND button : buttons_)
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  if (old) DeleteObject(old);
}

}  // namespace qvo
