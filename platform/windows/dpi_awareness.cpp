#include "platform/windows/dpi_awareness.hpp"

namespace qvo {
namespace {

// Declared here: the calls are looked up at run time, as older systems lack them.
using DpiContext = HANDLE;
const DpiContext kPerMonitorAwareV2 = reinterpret_cast<DpiContext>(static_cast<intptr_t>(-4));
const DpiContext kPerMonitorAware = reinterpret_cast<DpiContext>(static_cast<intptr_t>(-3));
using SetThreadContextCall = DpiContext(WINAPI*)(DpiContext context);
using SetProcessContextCall = BOOL(WINAPI*)(DpiContext context);
using DpiForWindowCall = UINT(WINAPI*)(HWND window);

template <typename Function>
Function User32Call(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return nullptr;
  const auto generic = reinterpret_cast<void (*)()>(GetProcAddress(user32, name));
  return reinterpret_cast<Function>(generic);
}

bool SetThreadContext(DpiContext context) {
  const auto call = User32Call<SetThreadContextCall>("SetThreadDpiAwarenessContext");
  return call && call(context) != nullptr;
}

bool SetProcessContext(DpiContext context) {
  const auto call = User32Call<SetProcessContextCall>("SetProcessDpiAwarenessContext");
  return call && call(context);
}

}  // namespace

// Version 2 scales the title bar and dialogs too (Windows 10 1703); version 1 came first.
void BecomePerMonitorDpiAware() {
  if (SetThreadContext(kPerMonitorAwareV2) || SetThreadContext(kPerMonitorAware)) return;
  if (SetProcessContext(kPerMonitorAwareV2)) return;
  SetProcessDPIAware();
}

int WindowDpi(HWND window) {
  if (const auto call = User32Call<DpiForWindowCall>("GetDpiForWindow")) {
    if (const UINT dpi = call(window)) return static_cast<int>(dpi);
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : USER_DEFAULT_SCREEN_DPI;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace qvo
