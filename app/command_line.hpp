#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "web/web_address.hpp"

namespace qvo {

enum class LcdChoice { kAuto, kG15Daemon, kTerminal, kFile, kNone, kVendorDll, kWindow };

struct Options {
  LcdChoice lcd = LcdChoice::kAuto;
  std::string framePath;  // with kFile
  std::optional<int64_t> passes;  // none: no limit
  int passIntervalMs = 100;       // the wait that ends each pass
  std::optional<WebAddress> web;  // serve the web view there
  bool help = false;
  bool version = false;
  std::vector<std::string> command;  // after "--": started as the applet's child (Linux)
};

struct ParseResult {
  std::optional<Options> options;
  std::string error;  // one line, when options is empty
};

ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

// The --lcd value that names the choice ("file:PATH" for a frame file).
std::string LcdChoiceName(LcdChoice choice);

std::string UsageText(const std::string& program);

}  // namespace qvo
