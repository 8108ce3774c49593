#include <vector>

#include "lcd/lcd_choices.hpp"
#include "lcd/backends/first_answering_backend.hpp"
#include "lcd/backends/g15daemon_backend.hpp"
#include "lcd/windows/logitech_backend.hpp"
#include "lcd/windows/window_backend.hpp"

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

// There is no terminal preview on Windows: the applet has no console.
constexpr LcdChoiceRow kRows[] = {
    {LcdChoice::kAuto, "auto",
     "the vendor's LCD software, else the g15daemon LCD manager,\n"
     "else the window (default)",
     MakeAuto},
    {LcdChoice::kG15Daemon, "g15daemon", "the g15daemon LCD manager on 127.0.0.1:15550",
     MakeDaemon},
    {LcdChoice::kHidraw, "hidraw[:PATH]", "", nullptr},
    {LcdChoice::kTerminal, "terminal", "", nullptr},
    {LcdChoice::kFile, "file:PATH", "each frame replaces PATH, a 160x43 PGM image",
     MakeFileBackend},
    {LcdChoice::kNone, "none", "no display", MakeNoneBackend},
    {LcdChoice::kVendorDll, "logitech", "the vendor's LCD software", MakeVendorDll},
    {LcdChoice::kWindow, "window", "the LCD in a window, keys 1-4: soft buttons, Esc: quit",
     MakeWindow},
};
static_assert(NamesEveryChoiceOnce(kRows));

}  // namespace

LcdChoiceTable SystemLcdChoices() { return kRows; }

}  // namespace qvo
