#include <vector>

#include "lcd/lcd_choices.hpp"
#include "lcd/backends/first_answering_backend.hpp"
#include "lcd/backends/g15daemon_backend.hpp"
#include "lcd/backends/hidraw_backend.hpp"
#include "lcd/backends/none_backend.hpp"
#include "lcd/backends/terminal_backend.hpp"
#include "platform/hidraw_lcd.hpp"
#include "platform/platform_services.hpp"
#include "platform/process_control.hpp"

namespace qvo {
namespace {

// The backend that serves tells the user why it refuses a port.
std::unique_ptr<LcdBackend> MakeDaemon(const LcdBackendNeeds&) {
  G15DaemonSettings settings;
  settings.tellUser = TellUser;
  return std::make_unique<G15DaemonBackend>(std::move(settings));
}

// The keyboard's node, named or found; the backend says once why it cannot open it.
std::unique_ptr<LcdBackend> MakeHidraw(const LcdBackendNeeds& needs) {
  HidrawSettings settings;
  settings.open = [node = needs.framePath] { return OpenHidrawLcd(node); };
  settings.tellUser = TellUser;
  return std::make_unique<HidrawBackend>(std::move(settings));
}

// The daemon first, even on a terminal (it holds the keyboard then), then the keyboard's node;
// without any of them or a terminal both are asked again every pass (each limits itself to a
// look a second), so a daemon started or a keyboard plugged in later is found.
std::unique_ptr<LcdBackend> MakeAuto(const LcdBackendNeeds& needs) {
  std::vector<std::unique_ptr<LcdBackend>> candidates;
  candidates.push_back(MakeDaemon(needs));
  candidates.push_back(MakeHidraw({}));
  if (needs.keys && StandardOutputIsTerminal()) {
    candidates.push_back(std::make_unique<TerminalBackend>(*needs.keys, true));
  }
  return std::make_unique<FirstAnsweringBackend>(std::move(candidates), SteadyMilliseconds, 0);
}

std::unique_ptr<LcdBackend> MakeTerminal(const LcdBackendNeeds& needs) {
  if (!needs.keys) return std::make_unique<NoneBackend>();
  return std::make_unique<TerminalBackend>(*needs.keys, StandardOutputIsTerminal());
}

// The vendor's LCD software and the LCD window exist only on Windows.
constexpr LcdChoiceRow kRows[] = {
    {LcdChoice::kAuto, "auto",
     "the LCD manager when it answers, else the keyboard's LCD through\n"
     "hidraw, else the terminal preview when standard output is a\n"
     "terminal, else keep looking for both every pass (default)",
     MakeAuto},
    {LcdChoice::kG15Daemon, "g15daemon", "the g15daemon LCD manager on 127.0.0.1:15550",
     MakeDaemon},
    {LcdChoice::kHidraw, "hidraw[:PATH]",
     "the LCD of a G15, G15 v2 or G510 through its hidraw node (found,\n"
     "or the node PATH), beside the kernel's driver: no daemon",
     MakeHidraw},
    {LcdChoice::kTerminal, "terminal",
     "a live preview in this terminal (keys 1-4: soft buttons, Esc: quit)", MakeTerminal},
    {LcdChoice::kFile, "file:PATH", "each frame replaces PATH, a 160x43 PGM image",
     MakeFileBackend},
    {LcdChoice::kNone, "none", "no display", MakeNoneBackend},
    {LcdChoice::kVendorDll, "logitech", "", nullptr},
    {LcdChoice::kWindow, "window", "", nullptr},
};
static_assert(NamesEveryChoiceOnce(kRows));

}  // namespace

LcdChoiceTable SystemLcdChoices() { return kRows; }

}  // namespace qvo
