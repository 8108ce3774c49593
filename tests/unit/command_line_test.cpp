/*
 * Checks how an argument list becomes Options, or else an error text that names the problem.
 * Parsing works from a table of LCD choices, which also supplies the backend list in the error and
 * the rows of the help. Most tests use the table of the running system, and one brings its own to
 * show that the results follow it. Whether a choice can be served is asked separately, after
 * parsing, so an option may parse well and still be refused by UnavailableLcdChoice.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lcd/lcd_choices.hpp"

namespace qvo {
namespace {

using Arguments = std::vector<std::string>;

// The arguments do not include the program name; an empty list means that no option was given.
ParseResult Parse(const Arguments& arguments) {
  return ParseCommandLine(arguments, SystemLcdChoices());
}

// The brackets keep empty arguments and blanks visible in a failure message: "--passes" followed
// by an empty string prints as [--passes][].
std::string Joined(const Arguments& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "]";
  return text;
}

// framePath carries whatever follows the colon, for hidraw as well as for file, and passes stays
// empty when no limit was given.
struct AcceptedCase {
  Arguments arguments;
  LcdChoice lcd;
  std::string framePath;
  std::optional<int64_t> passes;
};

TEST(ParseCommandLine, AcceptsTheBackendAndPassOptionsInBothSpellings) {
  // Only the first separator counts, so "hidraw:x:y" has the path "x:y" and "file:x=y" the path
  // "x=y". Ten billion passes need more than 32 bits. When an option is repeated, the last one
  // wins.
  const AcceptedCase cases[] = {
      {{}, LcdChoice::kAuto, "", std::nullopt},
      {{"--lcd", "auto"}, LcdChoice::kAuto, "", std::nullopt},
      {{"--lcd", "g15daemon"}, LcdChoice::kG15Daemon, "", std::nullopt},
      {{"--lcd", "terminal"}, LcdChoice::kTerminal, "", std::nullopt},
      {{"--lcd", "none"}, LcdChoice::kNone, "", std::nullopt},
      {{"--lcd", "window"}, LcdChoice::kWindow, "", std::nullopt},
      {{"--lcd", "file:/x"}, LcdChoice::kFile, "/x", std::nullopt},
      {{"--lcd", "hidraw"}, LcdChoice::kHidraw, "", std::nullopt},
      {{"--lcd", "hidraw:/dev/hidraw3"}, LcdChoice::kHidraw, "/dev/hidraw3", std::nullopt},
      {{"--lcd=hidraw:x:y"}, LcdChoice::kHidraw, "x:y", std::nullopt},
      {{"--lcd=g15daemon"}, LcdChoice::kG15Daemon, "", std::nullopt},
      {{"--lcd=terminal"}, LcdChoice::kTerminal, "", std::nullopt},
      {{"--lcd=none"}, LcdChoice::kNone, "", std::nullopt},
      {{"--lcd=file:/tmp/a frame.pgm"}, LcdChoice::kFile, "/tmp/a frame.pgm", std::nullopt},
      {{"--lcd=file:x=y"}, LcdChoice::kFile, "x=y", std::nullopt},
      {{"--passes", "5"}, LcdChoice::kAuto, "", 5},
      {{"--passes=5"}, LcdChoice::kAuto, "", 5},
      {{"--passes", "1"}, LcdChoice::kAuto, "", 1},
      {{"--passes=10000000000"}, LcdChoice::kAuto, "", 10000000000},
      {{"--passes", "3", "--lcd", "none"}, LcdChoice::kNone, "", 3},
      {{"--lcd", "terminal", "--lcd=none"}, LcdChoice::kNone, "", std::nullopt},
  };
  for (const AcceptedCase& c : cases) {
    const ParseResult result = Parse(c.arguments);
    // Must be an ASSERT, since the lines below dereference the options.
    ASSERT_TRUE(result.options) << Joined(c.arguments) << ": " << result.error;
    EXPECT_EQ(result.options->lcd, c.lcd) << Joined(c.arguments);
    EXPECT_EQ(result.options->framePath, c.framePath) << Joined(c.arguments);
    EXPECT_EQ(result.options->passes, c.passes) << Joined(c.arguments);
    EXPECT_FALSE(result.options->help) << Joined(c.arguments);
    EXPECT_FALSE(result.options->version) << Joined(c.arguments);
  }
}

TEST(ParseCommandLine, TheWebViewIsOffUnlessAskedForAndThenOnLoopbackByDefault) {
  EXPECT_FALSE(Parse({}).options->web);
  // The options are kept by value because the ParseResult is a temporary that ends with this line.
  const auto port = Parse({"--web", "8715"}).options;
  ASSERT_TRUE(port && port->web);
  EXPECT_EQ(port->web->host, "127.0.0.1");
  EXPECT_EQ(port->web->port, 8715);
  const auto address = Parse({"--lcd", "none", "--web=0.0.0.0:9000"}).options;
  ASSERT_TRUE(address && address->web);
  EXPECT_EQ(address->lcd, LcdChoice::kNone);
  EXPECT_EQ(address->web->host, "0.0.0.0");
  EXPECT_EQ(address->web->port, 9000);
}

TEST(ParseCommandLine, TheLogIsOffUnlessAFolderIsGivenAndTheHelpNamesIt) {
  EXPECT_FALSE(Parse({}).options->logFolder);
  EXPECT_EQ(Parse({"--log", "/home/p/logs"}).options->logFolder, "/home/p/logs");
  EXPECT_EQ(Parse({"--log=a folder", "--lcd", "none"}).options->logFolder, "a folder");
  const std::string help = UsageText("qvo-lcd", SystemLcdChoices());
  // Looked for twice: once in brackets as in the synopsis, once with leading blanks as in the list
  // of options.
  EXPECT_NE(help.find("[--log FOLDER]"), std::string::npos) << help;
  EXPECT_NE(help.find("  --log FOLDER "), std::string::npos) << help;
}

// Asking for help or the version is a successful parse that sets a flag.
TEST(ParseCommandLine, HelpAndVersionAreFlags) {
  EXPECT_TRUE(Parse({"--help"}).options->help);
  EXPECT_TRUE(Parse({"-h"}).options->help);
  EXPECT_TRUE(Parse({"--version"}).options->version);
}

struct RefusedCase {
  Arguments arguments;
  std::vector<std::string> named;  // what the error text must mention
};

TEST(ParseCommandLine, RefusesBadValuesAndUnknownOptionsNamingTheProblem) {
  // Bad values are quoted in the error as they were typed. The 20-digit pass count does not fit 64
  // signed bits and has to be refused, not wrapped. "file" needs a path while plain "hidraw" does
  // not, but a colon with nothing after it is refused for both. "hidraw[:PATH]" is a notation, not
  // a value to type. A bad second --web is refused even after a good first one.
  const RefusedCase cases[] = {
      {{"--passes", "0"}, {"--passes", "'0'"}},
      {{"--passes", "-1"}, {"--passes", "'-1'"}},
      {{"--passes=0"}, {"--passes", "'0'"}},
      {{"--passes", "x"}, {"--passes", "'x'"}},
      {{"--passes", "5x"}, {"--passes", "'5x'"}},
      {{"--passes", "1.5"}, {"--passes", "'1.5'"}},
      {{"--passes", ""}, {"--passes"}},
      {{"--passes"}, {"--passes"}},
      {{"--lcd", "none", "--passes"}, {"--passes"}},
      {{"--passes", "99999999999999999999"}, {"--passes"}},
      {{"--lcd", "bogus"}, {"'bogus'"}},
      {{"--lcd"}, {"--lcd needs a backend"}},
      {{"--interval-ms", "10001"}, {"--interval-ms", "'10001'"}},
      {{"--interval-ms", "-1"}, {"--interval-ms", "'-1'"}},
      {{"--interval-ms"}, {"--interval-ms"}},
      {{"--lcd="}, {"--lcd needs a backend"}},
      {{"--lcd=bogus"}, {"'bogus'"}},
      {{"--lcd", "file:"}, {"'file:'"}},
      {{"--lcd=file:"}, {"'file:'"}},
      {{"--lcd", "hidraw:"}, {"'hidraw:'"}},
      {{"--lcd", "hidraw[:PATH]"}, {"'hidraw[:PATH]'"}},
      {{"--lcd", "hidrawx"}, {"'hidrawx'"}},
      {{"--lcd", "file"}, {"'file'"}},
      {{"--lcd", "G15DAEMON"}, {"'G15DAEMON'"}},
      {{"--frobnicate"}, {"'--frobnicate'"}},
      {{"--lcd", "none", "extra"}, {"'extra'"}},
      {{"-x"}, {"'-x'"}},
      {{"--"}, {"--", "command"}},
      {{"--lcd", "none", "--"}, {"--", "command"}},
      {{"--lcd", "terminal", "--", "game"}, {"--lcd terminal", "command"}},
      {{"--web"}, {"--web", "[ADDR:]PORT"}},
      {{"--web", "0"}, {"--web", "'0'"}},
      {{"--web=localhost:8715"}, {"--web", "'localhost:8715'"}},
      {{"--web", "8715", "--web", "1.2.3:80"}, {"'1.2.3:80'"}},
      {{"--log"}, {"--log", "folder"}},
      {{"--log="}, {"--log", "folder"}},
  };
  for (const RefusedCase& c : cases) {
    const ParseResult result = Parse(c.arguments);
    EXPECT_FALSE(result.options) << Joined(c.arguments);
    EXPECT_FALSE(result.error.empty()) << Joined(c.arguments);
    // The message has to stay on one line.
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << Joined(c.arguments);
    for (const std::string& word : c.named) {
      EXPECT_NE(result.error.find(word), std::string::npos)
          << Joined(c.arguments) << ": \"" << result.error << "\" should name " << word;
    }
  }
}

TEST(CommandLine, TheIntervalBetweenPassesIs100MsUnlessGiven) {
  struct Case {
    std::vector<std::string> arguments;
    int interval;
  };
  // Covers both ends of the range: 0 and 10000 are accepted, while the refused cases above have -1
  // and 10001.
  for (const Case& c :
       {Case{{}, 100}, Case{{"--interval-ms", "0"}, 0}, Case{{"--interval-ms=250"}, 250},
        Case{{"--interval-ms", "10000"}, 10000}}) {
    const ParseResult result = Parse(c.arguments);
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_EQ(result.options->passIntervalMs, c.interval);
  }
}

// The table of the system at hand makes a backend for exactly the choices it serves and lists
// only those in the help; the rest are refused by name before the applet starts.
TEST(CommandLine, EachLcdChoiceIsServedOrRefusedByTheTableOfTheSystem) {
  const struct {
    LcdChoice choice;
    std::string name;
    bool servedOnLinux;
  } cases[] = {
      {LcdChoice::kAuto, "auto", true},         {LcdChoice::kG15Daemon, "g15daemon", true},
      {LcdChoice::kTerminal, "terminal", true}, {LcdChoice::kFile, "file:PATH", true},
      {LcdChoice::kNone, "none", true},         {LcdChoice::kVendorDll, "logitech", false},
      {LcdChoice::kWindow, "window", false},
  };
  const LcdChoiceTable table = SystemLcdChoices();
  const std::string usage = UsageText("qvo-lcd", table);
  for (const auto& c : cases) {
    const LcdChoiceRow& row = RowOf(table, c.choice);
    EXPECT_EQ(row.name, c.name);
    EXPECT_EQ(row.Available(), c.servedOnLinux) << c.name;
    // A backend is made only from a row that is available. The path does not exist, and making the
    // backend must still give an object.
    if (row.Available()) {
      EXPECT_NE(row.make({"/nonexistent/frame.pgm", nullptr}), nullptr) << c.name;
    }
    Options options;
    options.lcd = c.choice;
    const auto refusal = UnavailableLcdChoice(options, table);
    // The refusal has to be present exactly when the row is not served, and must be known to be so
    // before it is dereferenced.
    ASSERT_EQ(refusal.has_value(), !c.servedOnLinux) << c.name;
    if (refusal) {
      EXPECT_EQ(*refusal, "--lcd " + c.name + " is not available on this operating system");
    }
    // The blanks on both sides make this match a row of the option list and not a mention of the
    // choice elsewhere in the text.
    EXPECT_EQ(usage.find("  --lcd " + c.name + " ") != std::string::npos, c.servedOnLinux)
        << c.name;
  }
}

// Serves only to fill the maker column, so that a row counts as available; the test using it never
// makes a backend.
std::unique_ptr<LcdBackend> MakeNothing(const LcdBackendNeeds&) { return nullptr; }

// Parsing, the list in the message, the help and the refusal all follow the table given, so
// that a backend is added in one row.
TEST(CommandLine, TheTableGivenIsWhatIsParsedListedAndRefused) {
  // The kFile choice goes by another keyword here, so "dump:/x" must parse and "file:/x" must not.
  // The last row has no maker, which makes it unavailable.
  constexpr LcdChoiceRow rows[] = {
      {LcdChoice::kAuto, "auto", "first line\nsecond line", MakeNothing},
      {LcdChoice::kFile, "dump:PATH", "writes PATH", MakeNothing},
      {LcdChoice::kWindow, "glass", "", nullptr},
  };
  const ParseResult dump = ParseCommandLine({"--lcd", "dump:/x"}, rows);
  ASSERT_TRUE(dump.options) << dump.error;
  EXPECT_EQ(dump.options->lcd, LcdChoice::kFile);
  EXPECT_EQ(dump.options->framePath, "/x");
  EXPECT_FALSE(ParseCommandLine({"--lcd", "file:/x"}, rows).options);
  EXPECT_FALSE(ParseCommandLine({"--lcd", "dump:"}, rows).options);
  // The list in the error names every row, glass included, although the help leaves it out.
  EXPECT_EQ(ParseCommandLine({"--lcd"}, rows).error,
            "--lcd needs a backend: auto, dump:PATH or glass");

  // An unavailable choice still parses; only the separate check refuses it.
  const ParseResult glass = ParseCommandLine({"--lcd=glass"}, rows);
  ASSERT_TRUE(glass.options) << glass.error;
  EXPECT_EQ(UnavailableLcdChoice(*glass.options, rows),
            "--lcd glass is not available on this operating system");

  const std::string usage = UsageText("qvo-lcd", rows);
  // Descriptions start at column 21, counted from 0, and a second line is indented to match. That
  // --web follows directly shows that glass left no row behind.
  EXPECT_NE(usage.find("\n  --lcd auto         first line\n"
                       "                     second line\n"
                       "  --lcd dump:PATH    writes PATH\n  --web"),
            std::string::npos)
      << usage;
  EXPECT_EQ(usage.find("glass"), std::string::npos) << usage;
}

// Everything after the first "--" is the command, untouched, even when it looks like an option.
TEST(CommandLine, TheCommandToStartIsEverythingAfterTheSeparator) {
  struct Case {
    Arguments arguments;
    Arguments command;
    LcdChoice lcd;
  };
  // Only the first separator is consumed, so a later "--" belongs to the command. "--lcd none"
  // behind it leaves the choice at auto, and "--help" there sets no flag. An empty string is still
  // a command, unlike a separator with nothing after it, which is refused.
  const Case cases[] = {
      {{}, {}, LcdChoice::kAuto},
      {{"--", "wine", "qvo_client.exe"}, {"wine", "qvo_client.exe"}, LcdChoice::kAuto},
      {{"--lcd", "g15daemon", "--", "game"}, {"game"}, LcdChoice::kG15Daemon},
      {{"--", "game", "--lcd", "none", "--", "-x"},
       {"game", "--lcd", "none", "--", "-x"},
       LcdChoice::kAuto},
      {{"--", "--help"}, {"--help"}, LcdChoice::kAuto},
      {{"--", ""}, {""}, LcdChoice::kAuto},
  };
  for (const Case& c : cases) {
    const ParseResult result = Parse(c.arguments);
    ASSERT_TRUE(result.options) << Joined(c.arguments) << ": " << result.error;
    EXPECT_EQ(result.options->command, c.command) << Joined(c.arguments);
    EXPECT_EQ(result.options->lcd, c.lcd) << Joined(c.arguments);
    EXPECT_FALSE(result.options->help) << Joined(c.arguments);
  }
}

}  // namespace
}  // namespace qvo
