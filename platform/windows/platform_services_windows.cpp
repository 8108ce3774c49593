#include <cstdio>
#include <memory>

#include "platform/platform_services.hpp"
#include "platform/windows/applet_window.hpp"
#include "platform/windows/directinput_keyboard.hpp"
#include "platform/windows/directx_session.hpp"
#include "platform/windows/process_list_windows.hpp"
#include "platform/windows/process_memory_windows.hpp"

namespace qvo {
namespace {

constexpr const wchar_t* kStartupFailureTitle = L"DirectX-Initialisierung";
constexpr const wchar_t* kStartupFailureText = L"Kein DirectX7.0 oder h\u00F6her verf\u00FCgbar";

// What the start-up check made, kept for MakePlatformServices.
struct StartedPlatform {
  std::unique_ptr<WindowsProcessList> processes;
  AppletWindow auxiliaryWindow;
  std::unique_ptr<DirectXSession> directX;
};

StartedPlatform& Started() {
  static StartedPlatform started;
  return started;
}

// The wide call shows the umlauts whatever the system's ANSI code page is.
void ShowStartupFailure() {
  MessageBoxW(nullptr, kStartupFailureText, kStartupFailureTitle, MB_OK);
}

}  // namespace

// The process list comes first, whatever the DirectX check's outcome.
int CheckStartup() {
  StartedPlatform& started = Started();
  started.processes = std::make_unique<WindowsProcessList>();
  started.auxiliaryWindow = MakeAuxiliaryWindow();
  started.directX = std::make_unique<DirectXSession>();
  if (started.auxiliaryWindow && StartDirectX(*started.directX)) return 0;
  started.directX.reset();
  started.auxiliaryWindow = AppletWindow();
  ShowStartupFailure();
  return kStartupDeclined;
}

// DirectInput reads the keyboard, not a terminal.
PlatformServices MakePlatformServices(bool) {
  StartedPlatform& started = Started();
  PlatformServices services;
  services.processes = started.processes ? std::move(started.processes)
                                         : std::make_unique<WindowsProcessList>();
  services.memory = std::make_unique<WindowsProcessMemory>();
  AppletWindow hiddenWindow = MakeHiddenWindow();
  if (started.directX) AttachWindowedSurface(*started.directX, hiddenWindow.Get());
  services.keyboard = std::make_unique<DirectInputKeyboard>(
      std::move(started.directX), std::move(started.auxiliaryWindow), std::move(hiddenWindow));
  return services;
}

// Standard error when the applet was started with one; a debugger's log always.
void TellUser(const std::string& message) {
  const std::string line = "qvo-lcd: " + message + "\n";
  OutputDebugStringA(line.c_str());
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

std::string AccessDeniedAdvice(int32_t pid) {
  return "may not read the memory of game client " + std::to_string(pid) +
         " (Windows denies access); the page keeps its last values. Fix: run the applet as the "
         "user who runs the game client, or as administrator when the client runs elevated.";
}

}  // namespace qvo
