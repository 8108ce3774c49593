#include <vector>

#include "lcd/lcd_choices.hpp"
#include "lcd/sdk/file_backend.hpp"
#include "lcd/sdk/first_answering_backend.hpp"
#include "lcd/sdk/g15daemon_backend.hpp"
#include "lcd/sdk/none_backend.hpp"
#include "lcd/windows/logitech_backend.hpp"
#include "lcd/windows/window_backend.hpp"
#include "platform/platform_services.hpp"

namespace qvo {
namespace {

std::unique_ptr<LcdBackend> MakeDaemon(const LcdBackendNeeds&) {
  return std::make_unique<G15DaemonBackend>();
}

std::unique_ptr<LcdBackend> MakeVendorDll(const LcdBackendNeeds&) {
  return std::make_unique<LogitechBackend>();
}

std::unique_ptr<LcdBackend> MakeWindow(const LcdBackendNeeds&) {
  return std::make_unique<WindowBackend>();
}

// The vendor's software first: it is what a Windows user with a G15 has. The window last,
// so that a double-click always shows the page, and a player with an LCD never sees it.
std::unique_ptr<LcdBackend> MakeAuto(const LcdBackendNeeds& needs) {
  std::vector<std::unique_ptr<LcdBackend>> candidates;
  candidates.push_back(MakeVendorDll(needs));
  candidates.push_back(MakeDaemon(needs));
  candidates.push_back(MakeWindow(needs));
  return std::make_unique<FirstAnsweringBackend>(std::move(candidates));
}

std::unique_ptr<LcdBackend> MakeFile(const LcdBackendNeeds& needs) {
  return std::make_unique<FileBackend>(needs.framePath, TellUser);
}

std::unique_ptr<LcdBackend> MakeNone(const LcdBackendNeeds&) {
  return std::make_unique<NoneBackend>();
}

// There is no terminal preview on Windows: the applet has no console.
constexpr LcdChoiceRow kRows[] = {
    {LcdChoice::kAuto, "auto",
     "the vendor's LCD software, else the g15daemon LCD manager,\n"
     "else the window (default)",
     MakeAuto},
    {LcdChoice::kG15Daemon, "g15daemon", "the g15daemon LCD manager on 127.0.0.1:15550",
     MakeDaemon},
    {LcdChoice::kTerminal, "terminal", "", nullptr},
    {LcdChoice::kFile, "file:PATH", "each frame replaces PATH, a 160x43 PGM image", MakeFile},
    {LcdChoice::kNone, "none", "no display", MakeNone},
    {LcdChoice::kVendorDll, "logitech", "the vendor's LCD software", MakeVendorDll},
    {LcdChoice::kWindow, "window", "the LCD in a window, keys 1-4: soft buttons, Esc: quit",
     MakeWindow},
};
static_assert(NamesEveryChoiceOnce(kRows));

}  // namespace

LcdChoiceTable SystemLcdChoices() { return kRows; }

}  // namespace qvo
