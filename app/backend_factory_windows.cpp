#include <vector>

#include "app/backend_factory.hpp"
#include "lcd/sdk/file_backend.hpp"
#include "lcd/sdk/first_answering_backend.hpp"
#include "lcd/sdk/g15daemon_backend.hpp"
#include "platform/windows/logitech_backend.hpp"
#include "platform/windows/window_backend.hpp"
#include "lcd/sdk/none_backend.hpp"
#include "platform/platform_services.hpp"
#include "platform/tcp_socket.hpp"

namespace qvo {
namespace {

// The vendor's software first: it is what a Windows user with a G15 has. The window last,
// so that a double-click always shows the page, and a player with an LCD never sees it.
std::unique_ptr<LcdBackend> ChooseAutomatically() {
  std::vector<std::unique_ptr<LcdBackend>> candidates;
  candidates.push_back(std::make_unique<LogitechBackend>());
  candidates.push_back(std::make_unique<G15DaemonBackend>());
  candidates.push_back(std::make_unique<WindowBackend>());
  return std::make_unique<FirstAnsweringBackend>(std::move(candidates));
}

}  // namespace

// There is no terminal preview on Windows: the applet has no console.
bool ServesLcdChoice(LcdChoice choice) {
  switch (choice) {
    case LcdChoice::kAuto:
    case LcdChoice::kG15Daemon:
    case LcdChoice::kVendorDll:
    case LcdChoice::kFile:
    case LcdChoice::kNone:
    case LcdChoice::kWindow:
      return true;
    case LcdChoice::kTerminal:
      return false;
  }
  return false;
}

std::unique_ptr<LcdBackend> MakeLcdBackend(const Options& options, SoftButtonKeys*) {
  switch (options.lcd) {
    case LcdChoice::kAuto:
      return ChooseAutomatically();
    case LcdChoice::kFile:
      return std::make_unique<FileBackend>(options.framePath, TellUser);
    case LcdChoice::kG15Daemon:
      return std::make_unique<G15DaemonBackend>();
    case LcdChoice::kVendorDll:
      return std::make_unique<LogitechBackend>();
    case LcdChoice::kNone:
      return std::make_unique<NoneBackend>();
    case LcdChoice::kWindow:
      return std::make_unique<WindowBackend>();
    case LcdChoice::kTerminal:
      return nullptr;
  }
  return nullptr;
}

}  // namespace qvo
