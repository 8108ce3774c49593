/*
 * Reads the command line into Options and writes the help text, both with the table of LCD choices
 * passed in. ParseCommandLine walks the arguments once and returns at the first bad one with a
 * message and no options; a rule that joins several options is checked after the walk. Whether the
 * chosen backend can run on this system is a separate question, answered by UnavailableLcdChoice.
 */
#include "app/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>

namespace qvo {
namespace {

// A whole decimal number within [lowest, highest].
std::optional<int64_t> ParseWhole(const std::string& value, int64_t lowest, int64_t highest) {
  int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // from_chars stops at the first character that does not belong to the number, so the end must be
  // compared too: "10x" parses as 10 but leaves the x. Empty text, a leading space or plus sign,
  // and a number too large for 64 bits are refused as well.
  if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  if (number < lowest || number > highest) return std::nullopt;
  return number;
}

// Accepts "--name value" and "--name=value".
bool TakeValue(const std::vector<std::string>& arguments, size_t& i, const std::string& name,
               std::string& value) {
  const std::string& argument = arguments[i];
  // The equals sign is part of the prefix, so a longer name that merely begins the same is not
  // taken: "--lcd=file" gives "file", "--lcdx=file" does not match.
  if (argument.rfind(name + "=", 0) == 0) {
    value = argument.substr(name.size() + 1);
    return true;
  }
  if (argument != name) return false;
  // Only this form moves i, onto the value, so that the caller's loop does not read the value as
  // an argument of its own. A name that stands last gives an empty value and still counts as
  // found; the caller has to turn it down.
  value = i + 1 < arguments.size() ? arguments[++i] : std::string();
  return true;
}

// "  --lcd NAME         text", the text's further lines under its first.
std::string ChoiceUsage(const LcdChoiceRow& row) {
  constexpr size_t kTextColumn = 21;
  const std::string indent(kTextColumn, ' ');
  std::string line = "  --lcd " + std::string(row.name);
  // The start of the line takes 8 characters, so names of up to 12 are padded to column 21. A
  // longer name keeps one space before its text: 15 characters put the text at column 24.
  line.resize(std::max(kTextColumn, line.size() + 1), ' ');
  std::string text;
  std::string_view rest = row.usage;
  // The loop has no condition because the last line has no line feed after it: there end is npos,
  // substr takes all that is left, and the break follows. An empty usage text still gives the line
  // with the name.
  for (size_t end = rest.find('\n');; end = rest.find('\n')) {
    text += (text.empty() ? line : indent) + std::string(rest.substr(0, end)) + "\n";
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return text;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& arguments, LcdChoiceTable choices) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string value;
    if (arguments[i] == "--") {
      // All that follows belongs to the command, so its own options are not read here, even those
      // spelled like the applet's. The applet's options must therefore come before the two dashes.
      options.command.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                             arguments.end());
      if (options.command.empty()) return {std::nullopt, "-- needs a command to start"};
      break;
    }
    if (arguments[i] == "--help" || arguments[i] == "-h") {
      // This only sets a flag and the walk goes on, so a bad argument after --help still gives an
      // error.
      options.help = true;
    } else if (arguments[i] == "--version") {
      options.version = true;
    } else if (TakeValue(arguments, i, "--lcd", value)) {
      if (value.empty()) return {std::nullopt, "--lcd needs a backend: " + LcdChoiceNames(choices)};
      const LcdChoiceRow* row = FindLcdChoice(choices, value, options.framePath);
      if (!row) return {std::nullopt, "unknown LCD backend '" + value + "'"};
      options.lcd = row->choice;
    } else if (TakeValue(arguments, i, "--passes", value)) {
      options.passes = ParseWhole(value, 1, INT64_MAX);
      // Empty passes mean no limit, so a number that did not parse must end here; otherwise the
      // loop would run on without one.
      if (!options.passes)
        return {std::nullopt, "--passes needs a whole number of at least 1, not '" + value + "'"};
    } else if (TakeValue(arguments, i, "--interval-ms", value)) {
      const auto interval = ParseWhole(value, 0, 10000);
      if (!interval)
        return {std::nullopt,
                "--interval-ms needs a whole number from 0 to 10000, not '" + value + "'"};
      // The range checked above fits an int, so the cast loses nothing.
      options.passIntervalMs = static_cast<int>(*interval);
    } else if (TakeValue(arguments, i, "--web", value)) {
      options.web = ParseWebAddress(value);
      if (!options.web)
        return {std::nullopt,
                "--web needs [ADDR:]PORT with an IPv4 address and a port from 1 to 65535, not '" +
                    value + "'"};
    } else if (TakeValue(arguments, i, "--log", value)) {
      if (value.empty()) return {std::nullopt, "--log needs the folder to write the log into"};
      options.logFolder = value;
    } else {
      return {std::nullopt, "unknown argument '" + arguments[i] + "'"};
    }
  }
  // This waits for the end of the walk because the command is known only after all the options
  // before it.
  if (!options.command.empty() && options.lcd == LcdChoice::kTerminal) {
    return {std::nullopt, "--lcd terminal cannot share the terminal with the command it starts"};
  }
  return {options, {}};
}

std::optional<std::string> UnavailableLcdChoice(const Options& options, LcdChoiceTable choices) {
  const LcdChoiceRow& row = RowOf(choices, options.lcd);
  if (row.Available()) return std::nullopt;
  return "--lcd " + std::string(row.name) + " is not available on this operating system";
}

std::string UsageText(const std::string& program, LcdChoiceTable choices) {
  std::string text = "Usage: " + program +
                     " [--lcd BACKEND] [--web [ADDR:]PORT] [--log FOLDER] [--passes N]\n"
                     "       [--interval-ms MS] [--help] [--version] [-- COMMAND [ARGS...]]\n"
                     "Shows the running game client's character on a G15 keyboard LCD.\n";
  for (const LcdChoiceRow& row : choices) {
    if (row.Available()) text += ChoiceUsage(row);
  }
  // The default wait is built from kPassMilliseconds, the value Options starts with, so the two
  // stay the same. The log's file name is plain text here and has to be changed by hand together
  // with LogFileName.
  return text +
         "  --web [ADDR:]PORT  also show the LCD in a browser at http://ADDR:PORT/ (default\n"
         "                     address 127.0.0.1; any other address asks for a printed token)\n"
         "  --log FOLDER       write the values of every client read into a new CSV file,\n"
         "                     FOLDER/qvo-lcd-YYYYMMDD-HHMMSS.csv (local start time), one row\n"
         "                     per client and second in which a value changed\n"
         "  --passes N         end after N passes of the main loop (default: run until stopped)\n"
         "  --interval-ms MS   the wait after each pass (default " +
         std::to_string(kPassMilliseconds) +
         "; 0 for soak tests)\n"
         "  -- COMMAND ARGS    start COMMAND (the game) as the applet's child, so the applet may\n"
         "                     read it without privileges; ends when it has ended, with its\n"
         "                     exit status (Linux; e.g. Steam: qvo-lcd -- %command%)\n";
}

}  // namespace qvo
