/*
 * Runs an Xvfb display for a Wine prefix and inspects the windows on it with command-line X tools.
 * Start imports the X11 settings, launches Xvfb and publishes its number in DISPLAY, which Wine
 * programs and the xwd and xdotool calls below inherit, so those work only between Start and Stop.
 * ReadWindowPage turns a screenshot into pixel kinds, finds the LCD page among them and reduces it
 * to one character per LCD pixel.
 */
#include "tests/windows/virtual_display.hpp"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/default_dpi.hpp"

namespace qvo::wine {
namespace {

namespace fs = std::filesystem;

// The LCD's colours in the window: the pale backlight and the lit pixels.
constexpr int kPaper[3] = {198, 214, 226};
constexpr int kInk[3] = {18, 24, 44};

// Matches exactly, without tolerance: a shade one step off the paper or ink colour counts as 'o'.
char Kind(const int* rgb) {
  if (std::equal(rgb, rgb + 3, kPaper)) return '.';
  if (std::equal(rgb, rgb + 3, kInk)) return '#';
  return 'o';
}

// A plain PPM (P3) as one kind of pixel per entry: '.', '#' or 'o' for any other colour.
bool ReadKinds(const std::string& ppm, int& width, int& height, std::vector<char>& kinds) {
  std::istringstream in(ppm);
  std::string magic;
  int maximum = 0;
  // The maximum must be 255 for the samples to compare directly with kPaper and kInk.
  if (!(in >> magic >> width >> height >> maximum) || magic != "P3" || maximum != 255) return false;
  kinds.resize(static_cast<size_t>(width) * height);
  for (char& kind : kinds) {
    int rgb[3];
    if (!(in >> rgb[0] >> rgb[1] >> rgb[2])) return false;
    kind = Kind(rgb);
  }
  return true;
}

}  // namespace

VirtualDisplay::~VirtualDisplay() { Stop(); }

std::optional<std::string> VirtualDisplay::UseSettings(const std::string& driver, int dpi) const {
  flavour_.KillServer();
  const std::string mark = flavour_.Prefix() + "/qvo-window-settings";
  // Creates an empty marker before the import. Only a switch to the null driver removes it, so a
  // run that dies in between leaves it in the prefix.
  std::ofstream{mark};
  const std::string file = flavour_.Work() + "/display-settings.reg";
  char logPixels[16];
  // A .reg dword is hexadecimal: 96 DPI is written as 00000060.
  snprintf(logPixels, sizeof logPixels, "%08x", dpi);
  std::ofstream(file, std::ios::binary)
      << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n\"Graphics\"=\"" << driver
      << "\"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n\"Managed\"=\"N\"\r\n\r\n"
      << "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n\"LogPixels\"=dword:" << logPixels
      << "\r\n";
  const RunResult imported = flavour_.RunProgram("reg", {"import", WinPath(file)}, 60s);
  // Waits for the server to end, so that the next one starts with the imported values. This
  // happens before the import's result is looked at, so a failed import leaves no server running
  // either.
  flavour_.WaitForServer();
  if (driver == "null") fs::remove(mark);
  // On the display, one server for all cases: a cold start of Wine's X11 side is the slowest
  // part of a case under emulation.
  if (driver == "x11") RunCommand({flavour_.Server(), "-p"}, 20s);
  if (imported.code != 0)
    return "the prefix's display settings: " + driver + " driver at " + std::to_string(dpi) +
           " DPI";
  return {};
}

std::optional<std::string> VirtualDisplay::Start() {
  if (auto error = UseSettings("x11", kDefaultDpi)) return error;
  const std::string number = flavour_.Work() + "/xvfb.display";
  // A number left by an earlier run would otherwise satisfy the wait below before the new Xvfb has
  // written its own.
  fs::remove(number);
  // Xvfb picks a free display itself and writes its number to descriptor 3, which the shell points
  // at the file. The exec makes Xvfb replace the shell, so the signal in Stop reaches Xvfb itself.
  xvfb_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      "/bin/sh", "-c",
      "exec Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>\"$1\" 2>/dev/null", "sh",
      number});
  std::string digits;
  const bool up = WaitUntil(
      [&] {
        digits.clear();
        for (char c : ReadFile(number)) {
          // Drops the newline after the number: "5\n" gives "5", and DISPLAY becomes ":5".
          if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
        }
        return !digits.empty();
      },
      20s);
  if (!up) return "the virtual X display did not start";
  setenv("DISPLAY", (":" + digits).c_str(), 1);
  return {};
}

void VirtualDisplay::Stop() {
  if (!xvfb_) return;
  // The Wine server was started to persist, so it is ended explicitly, and before the display its
  // programs draw on goes away.
  flavour_.KillServer();
  xvfb_->Signal(SIGTERM);
  xvfb_->Wait(10s);
  xvfb_.reset();
  unsetenv("DISPLAY");
  UseSettings("null", kDefaultDpi);
}

WindowPage ReadWindowPage(const std::string& window) {
  WindowPage page;
  // The tools' error messages are dropped; a failure shows up as output that ReadKinds cannot
  // parse.
  const RunResult shot = RunCommand(
      {"/bin/sh", "-c",
       "xwd -silent -id \"$1\" 2>/dev/null | xwdtopnm 2>/dev/null | pnmtoplainpnm 2>/dev/null",
       "sh", window},
      30s);
  int width = 0, height = 0;
  std::vector<char> kinds;
  if (!ReadKinds(shot.output, width, height, kinds)) {
    page.problem = "no picture of the window";
    return page;
  }
  // Starts as an inverted box, so the first paper or ink pixel sets all four edges, and maxX stays
  // -1 when there is none.
  int minX = width, minY = height, maxX = -1, maxY = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (kinds[static_cast<size_t>(y) * width + x] == 'o') continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
      maxY = std::max(maxY, y);
    }
  }
  if (maxX < 0) {
    page.problem = "no page";
    return page;
  }
  const int boxWidth = maxX - minX + 1, boxHeight = maxY - minY + 1, scale = boxWidth / 160;
  // The division rounds down, so the products are checked again: 480 x 129 is scale 3, while 481 x
  // 129 also divides to 3 but is refused.
  if (scale < 1 || boxWidth != 160 * scale || boxHeight != 43 * scale) {
    page.problem = "size " + std::to_string(boxWidth) + " " + std::to_string(boxHeight);
    return page;
  }
  page.x = minX, page.y = minY, page.scale = scale;
  for (int row = 0; row < 43; ++row) {
    for (int column = 0; column < 160; ++column) {
      const auto at = [&](int dx, int dy) {
        return kinds[static_cast<size_t>(minY + row * scale + dy) * width + minX + column * scale +
                     dx];
      };
      // At scale 2, four window pixels make one LCD pixel. One that differs turns the square into
      // '?', which no later pixel can undo, as kinds never holds '?'.
      char same = at(0, 0);
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          if (at(dx, dy) != same) same = '?';
        }
      }
      page.art += same == 'o' ? '?' : same;
    }
    page.art += '\n';
  }
  return page;
}

// xdotool takes the name as a regular expression. The anchors demand the whole title, but special
// characters in it keep their pattern meaning.
std::optional<std::string> FindWindow(const std::string& title) {
  const RunResult found =
      RunCommand({"/usr/bin/env", "xdotool", "search", "--name", "^" + title + "$"}, 30s);
  const std::string first = found.output.substr(0, found.output.find('\n'));
  if (first.empty()) return {};
  return first;
}

// Reads lines such as "Position: 10,20 (screen: 0)" and "Geometry: 640x172", taking the second
// word only. If xdotool fails, the position stays empty and the sizes 0.
WindowGeometry GetGeometry(const std::string& window) {
  WindowGeometry geometry;
  std::istringstream lines(
      RunCommand({"/usr/bin/env", "xdotool", "getwindowgeometry", window}, 30s).output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key, value;
    words >> key >> value;
    if (key == "Position:") geometry.position = value;
    if (key == "Geometry:") sscanf(value.c_str(), "%dx%d", &geometry.width, &geometry.height);
  }
  return geometry;
}

bool XDoTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> line{"/usr/bin/env", "xdotool"};
  line.insert(line.end(), arguments.begin(), arguments.end());
  return RunCommand(line, 30s).code == 0;
}

}  // namespace qvo::wine
