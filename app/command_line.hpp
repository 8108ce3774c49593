#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/pass_interval.hpp"
#include "lcd/lcd_choices.hpp"
#include "web/web_address.hpp"

namespace qvo {

struct Options {
  LcdChoice lcd = LcdChoice::kAuto;
  std::string framePath;                   // with kFile; with kHidraw the node named, if any
  std::optional<int64_t> passes;           // none: no limit
  int passIntervalMs = kPassMilliseconds;  // the wait that ends each pass
  std::optional<WebAddress> web;           // serve the web view there
  std::optional<std::string> logFolder;    // write the CSV log into this folder
  bool help = false;
  bool version = false;
  std::vector<std::string> command;  // after "--": started as the applet's child (Linux)
};

struct ParseResult {
  std::optional<Options> options;
  std::string error;  // one line, when options is empty
};

// The --lcd names come from the table of the system at hand (SystemLcdChoices).
ParseResult ParseCommandLine(const std::vector<std::string>& arguments, LcdChoiceTable choices);

// Why the chosen backend cannot run here: a choice of another operating system. Checked
// after --help and --version, which answer whatever the choice.
std::optional<std::string> UnavailableLcdChoice(const Options& options, LcdChoiceTable choices);

// The help, with the --lcd choices this system offers.
std::string UsageText(const std::string& program, LcdChoiceTable choices);

}  // namespace qvo
