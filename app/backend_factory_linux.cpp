#include "app/backend_factory.hpp"
#include "lcd/sdk/file_backend.hpp"
#include "lcd/sdk/g15daemon_backend.hpp"
#include "lcd/sdk/none_backend.hpp"
#include "lcd/sdk/terminal_backend.hpp"
#include "platform/platform_services.hpp"
#include "platform/process_control.hpp"

namespace qvo {
namespace {

// The probe below stays quiet; the backend that serves tells the user why it refuses a port.
std::unique_ptr<LcdBackend> MakeDaemonBackend() {
  G15DaemonSettings settings;
  settings.tellUser = TellUser;
  return std::make_unique<G15DaemonBackend>(std::move(settings));
}

bool DaemonAnswers() {
  G15DaemonBackend probe;
  const bool answers = probe.Start() == kLcdSuccess;
  probe.Stop();
  return answers;
}

// Without a daemon or a terminal the daemon backend still serves: it keeps asking every
// pass, so a daemon started later is found.
std::unique_ptr<LcdBackend> ChooseAutomatically(SoftButtonKeys* keys) {
  if (DaemonAnswers()) return MakeDaemonBackend();
  if (keys && StandardOutputIsTerminal()) return std::make_unique<TerminalBackend>(*keys, true);
  return MakeDaemonBackend();
}

}  // namespace

// The vendor's LCD software and the LCD window exist only on Windows.
bool ServesLcdChoice(LcdChoice choice) {
  switch (choice) {
    case LcdChoice::kAuto:
    case LcdChoice::kG15Daemon:
    case LcdChoice::kTerminal:
    case LcdChoice::kFile:
    case LcdChoice::kNone:
      return true;
    case LcdChoice::kVendorDll:
    case LcdChoice::kWindow:
      return false;
  }
  return false;
}

std::unique_ptr<LcdBackend> MakeLcdBackend(const Options& options, SoftButtonKeys* keys) {
  switch (options.lcd) {
    case LcdChoice::kAuto:
      return ChooseAutomatically(keys);
    case LcdChoice::kFile:
      return std::make_unique<FileBackend>(options.framePath, TellUser);
    case LcdChoice::kG15Daemon:
      return MakeDaemonBackend();
    case LcdChoice::kTerminal:
      if (keys) return std::make_unique<TerminalBackend>(*keys, StandardOutputIsTerminal());
      return std::make_unique<NoneBackend>();
    case LcdChoice::kNone:
      return std::make_unique<NoneBackend>();
    case LcdChoice::kVendorDll:
    case LcdChoice::kWindow:
      return nullptr;
  }
  return nullptr;
}

}  // namespace qvo
