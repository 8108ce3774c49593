#pragma once
#include <memory>
#include <optional>
#include <string>

#include "tests/windows/wine_flavour.hpp"

namespace qvo::wine {

// A virtual X display of our own (Xvfb; the namespaces keep its socket ours), with the prefix
// switched to Wine's X11 driver while it runs and back to the null one after.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const WineFlavour& flavour) : flavour_(flavour) {}
  ~VirtualDisplay();
  // An error text when the display did not start.
  std::optional<std::string> Start();
  // The prefix's display settings, in one import: Wine's X11 driver or the null one, windows
  // unmanaged (no window manager runs here, so Wine draws the title bars itself and waits for
  // none), and the display scaling in DPI. The Wine server takes them when it starts again.
  std::optional<std::string> UseSettings(const std::string& driver, int dpi) const;

 private:
  void Stop();

  const WineFlavour& flavour_;
  std::unique_ptr<ChildProcess> xvfb_;
};

// What a window shows of the LCD: where the page lies, each LCD pixel a SCALE x SCALE square,
// and its art ('#' lit, '.' dark, '?' a square of mixed or other colours); or why there is no
// whole-number-scaled page ("no page", "size W H").
struct WindowPage {
  int x = 0, y = 0, scale = 0;
  std::string art;
  std::string problem;
};
WindowPage ReadWindowPage(const std::string& window);

// The first window with exactly this title, if any.
std::optional<std::string> FindWindow(const std::string& title);
struct WindowGeometry {
  std::string position;  // "X,Y"
  int width = 0, height = 0;
};
WindowGeometry GetGeometry(const std::string& window);
// xdotool with these arguments; false when it failed.
bool XDoTool(const std::vector<std::string>& arguments);

}  // namespace qvo::wine
