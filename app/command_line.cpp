#include "app/command_line.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>

namespace qvo {
namespace {

// The --lcd choices by name; file: takes its path after the colon.
struct NamedLcdChoice {
  LcdChoice choice;
  const char* name;
};
constexpr NamedLcdChoice kLcdChoices[] = {
    {LcdChoice::kAuto, "auto"},          {LcdChoice::kG15Daemon, "g15daemon"},
    {LcdChoice::kTerminal, "terminal"},  {LcdChoice::kFile, "file:PATH"},
    {LcdChoice::kNone, "none"},          {LcdChoice::kVendorDll, "logitech"},
    {LcdChoice::kWindow, "window"},
};

std::optional<LcdChoice> ParseLcd(const std::string& value, Options& options) {
  for (const NamedLcdChoice& named : kLcdChoices) {
    if (named.choice != LcdChoice::kFile && value == named.name) return named.choice;
  }
  if (value.rfind("file:", 0) == 0 && value.size() > 5) {
    options.framePath = value.substr(5);
    return LcdChoice::kFile;
  }
  return std::nullopt;
}

// A whole decimal number within [lowest, highest].
std::optional<int64_t> ParseWhole(const std::string& value, int64_t lowest, int64_t highest) {
  int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  if (number < lowest || number > highest) return std::nullopt;
  return number;
}

// Accepts "--name value" and "--name=value".
bool TakeValue(const std::vector<std::string>& arguments, size_t& i, const std::string& name,
               std::string& value) {
  const std::string& argument = arguments[i];
  if (argument.rfind(name + "=", 0) == 0) {
    value = argument.substr(name.size() + 1);
    return true;
  }
  if (argument != name) return false;
  value = i + 1 < arguments.size() ? arguments[++i] : std::string();
  return true;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string value;
    if (arguments[i] == "--") {
      options.command.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      if (options.command.empty()) return {std::nullopt, "-- needs a command to start"};
      break;
    }
    if (arguments[i] == "--help" || arguments[i] == "-h") {
      options.help = true;
    } else if (arguments[i] == "--version") {
      options.version = true;
    } else if (TakeValue(arguments, i, "--lcd", value)) {
      if (value.empty()) return {std::nullopt, "--lcd needs a backend: auto, g15daemon, terminal, file:PATH, none, logitech or window"};
      const auto choice = ParseLcd(value, options);
      if (!choice) return {std::nullopt, "unknown LCD backend '" + value + "'"};
      options.lcd = *choice;
    } else if (TakeValue(arguments, i, "--passes", value)) {
      options.passes = ParseWhole(value, 1, INT64_MAX);
      if (!options.passes) return {std::nullopt, "--passes needs a whole number of at least 1, not '" + value + "'"};
    } else if (TakeValue(arguments, i, "--interval-ms", value)) {
      const auto interval = ParseWhole(value, 0, 10000);
      if (!interval) return {std::nullopt, "--interval-ms needs a whole number from 0 to 10000, not '" + value + "'"};
      options.passIntervalMs = static_cast<int>(*interval);
    } else if (TakeValue(arguments, i, "--web", value)) {
      options.web = ParseWebAddress(value);
      if (!options.web) return {std::nullopt, "--web needs [ADDR:]PORT with an IPv4 address and a port from 1 to 65535, not '" + value + "'"};
    } else {
      return {std::nullopt, "unknown argument '" + arguments[i] + "'"};
    }
  }
  if (!options.command.empty() && options.lcd == LcdChoice::kTerminal) {
    return {std::nullopt, "--lcd terminal cannot share the terminal with the command it starts"};
  }
  return {options, {}};
}

std::string LcdChoiceName(LcdChoice choice) {
  for (const NamedLcdChoice& named : kLcdChoices) {
    if (named.choice == choice) return named.name;
  }
  return "?";
}

std::string UsageText(const std::string& program) {
  return "Usage: " + program + " [--lcd BACKEND] [--web [ADDR:]PORT] [--passes N]\n"
         "       [--interval-ms MS] [--help] [--version] [-- COMMAND [ARGS...]]\n"
         "Shows the running game client's character on a G15 keyboard LCD.\n"
         "  --lcd auto         the LCD manager when it answers, else the terminal preview when\n"
         "                     standard output is a terminal, else keep looking for the\n"
         "                     LCD manager every pass (default; on Windows: the vendor's\n"
         "                     LCD software, else g15daemon, else the window)\n"
         "  --lcd g15daemon    the g15daemon LCD manager on 127.0.0.1:15550\n"
         "  --lcd logitech     the vendor's LCD software (Windows)\n"
         "  --lcd window       the LCD in a window, keys 1-4: soft buttons, Esc: quit (Windows)\n"
         "  --lcd terminal     a live preview in this terminal (keys 1-4: soft buttons, Esc: quit)\n"
         "  --lcd file:PATH    each frame replaces PATH, a 160x43 PGM image\n"
         "  --lcd none         no display\n"
         "  --web [ADDR:]PORT  also show the LCD in a browser at http://ADDR:PORT/ (default\n"
         "                     address 127.0.0.1; any other address asks for a printed token)\n"
         "  --passes N         end after N passes of the main loop (default: run until stopped)\n"
         "  --interval-ms MS   the wait after each pass (default 100; 0 for soak tests)\n"
         "  -- COMMAND ARGS    start COMMAND (the game) as the applet's child, so the applet may\n"
         "                     read it without privileges; ends when it has ended, with its\n"
         "                     exit status (Linux; e.g. Steam: qvo-lcd -- %command%)\n";
}

}  // namespace qvo
