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

// The wide call shows the umlauts whatever the system's ANSI code page is.
void ShowStartupFailure() {
  MessageBoxW(nullptr, kStartupFailureText, kStartupFailureTitle, MB_OK);
}

// The keyboard keeps the DirectX session and both windows for the applet's lifetime.
PlatformServices MakeServices(std::unique_ptr<WindowsProcessList> processes,
                              std::unique_ptr<DirectXSession> directX,
                              AppletWindow auxiliaryWindow) {
  PlatformServices services;
  services.processes = std::move(processes);
  services.memory = std::make_unique<WindowsProcessMemory>();
  AppletWindow hiddenWindow = MakeHiddenWindow();
  AttachWindowedSurface(*directX, hiddenWindow.Get());
  services.keyboard = std::make_unique<DirectInputKeyboard>(
      std::move(directX), std::move(auxiliaryWindow), std::move(hiddenWindow));
  return services;
}

}  // namespace

// The process list comes first, whatever the DirectX check's outcome. Without DirectX the
// user is told so and the applet ends as one that was declined.
// DirectInput reads the keyboard, not a terminal, so terminalKeys changes nothing here.
Result<PlatformServices> StartPlatform(bool /*terminalKeys*/, size_t /*descriptorsOthersHold*/) {
  auto processes = std::make_unique<WindowsProcessList>();
  AppletWindow auxiliaryWindow = MakeAuxiliaryWindow();
  auto directX = std::make_unique<DirectXSession>();
  if (!auxiliaryWindow || !StartDirectX(*directX)) {
    directX.reset();
    auxiliaryWindow = AppletWindow();
    ShowStartupFailure();
    return Error{0, "no DirectX 7.0 or later"};
  }
  return MakeServices(std::move(processes), std::move(directX), std::move(auxiliaryWindow));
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

// Rare here: a process that may not be read cannot be named from its modules either.
std::string UnreadableClientAdvice(int32_t pid) {
  return "may not read the memory of process " + std::to_string(pid) +
         ", which is named like the game client (Windows denies access): it is not shown. If it "
         "is your game, run the applet as the user who runs it, or as administrator when it "
         "runs elevated.";
}

}  // namespace qvo
