#include "app/command_line.hpp"

#include <charconv>
#include <cstdint>

namespace qvo {
namespace {

std::optional<LcdChoice> ParseLcd(const std::string& value, Options& options) {
  if (value == "auto") return LcdChoice::kAuto;
  if (value == "g15daemon") return LcdChoice::kG15Daemon;
  if (value == "terminal") return LcdChoice::kTerminal;
  if (value == "none") return LcdChoice::kNone;
  if (value == "logitech") return LcdChoice::kVendorDll;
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
    if (arguments[i] == "--help" || arguments[i] == "-h") {
      options.help = true;
    } else if (arguments[i] == "--version") {
      options.version = true;
    } else if (TakeValue(arguments, i, "--lcd", value)) {
      if (value.empty()) return {std::nullopt, "--lcd needs a backend: auto, g15daemon, terminal, file:PATH, none or logitech"};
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
    } else {
      return {std::nullopt, "unknown argument '" + arguments[i] + "'"};
    }
  }
  return {options, {}};
}

std::string LcdChoiceName(LcdChoice choice) {
  switch (choice) {
    case LcdChoice::kAuto:
      return "auto";
    case LcdChoice::kG15Daemon:
      return "g15daemon";
    case LcdChoice::kTerminal:
      return "terminal";
    case LcdChoice::kFile:
      return "file:PATH";
    case LcdChoice::kNone:
      return "none";
    case LcdChoice::kVendorDll:
      return "logitech";
  }
  return "?";
}

std::string UsageText(const std::string& program) {
  return "Usage: " + program + " [--lcd BACKEND] [--passes N] [--interval-ms MS]\n"
         "       [--help] [--version]\n"
         "Shows the running game client's character on a G15 keyboard LCD.\n"
         "  --lcd auto         the LCD manager when it answers, else the terminal preview when\n"
         "                     standard output is a terminal, else keep looking for the\n"
         "                     LCD manager every pass (default)\n"
         "  --lcd g15daemon    the g15daemon LCD manager on 127.0.0.1:15550\n"
         "  --lcd logitech     the vendor's LCD software (Windows)\n"
         "  --lcd terminal     a live preview in this terminal (keys 1-4: soft buttons, Esc: quit)\n"
         "  --lcd file:PATH    each frame replaces PATH, a 160x43 PGM image\n"
         "  --lcd none         no display\n"
         "  --passes N         end after N passes of the main loop (default: run until stopped)\n"
         "  --interval-ms MS   the wait after each pass (default 100; 0 for soak tests)\n";
}

}  // namespace qvo
