#pragma once
#include "platform/windows/win32.hpp"

namespace qvo {

// Windows made by the calling thread from now on get the monitor's own DPI (Windows 10 and
// later), so the LCD window's pixels stay crisp at 150 % display scaling; older systems get the
// system DPI. Only this thread changes: the applet's hidden DirectX windows are left alone.
void BecomePerMonitorDpiAware();

// The DPI of the monitor the window is on; the system's where Windows cannot tell per window.
int WindowDpi(HWND window);

}  // namespace qvo
