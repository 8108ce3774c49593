#pragma once
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "lcd/backends/lcd_backend.hpp"
#include "platform/keyboard.hpp"

namespace qvo {

// kWindow stays last: NamesEveryChoiceOnce counts the choices up to it.
enum class LcdChoice { kAuto, kG15Daemon, kHidraw, kTerminal, kFile, kNone, kVendorDll, kWindow };

// What a backend may be made from: the frame file of file:PATH (or the node of
// hidraw:PATH), the soft-button keys of the terminal (none where the system has no such keys).
struct LcdBackendNeeds {
  std::string framePath;
  SoftButtonKeys* keys = nullptr;
};

using MakeLcdBackend = std::unique_ptr<LcdBackend> (*)(const LcdBackendNeeds&);

// The portable backends, the same in every system's table.
std::unique_ptr<LcdBackend> MakeFileBackend(const LcdBackendNeeds& needs);
std::unique_ptr<LcdBackend> MakeNoneBackend(const LcdBackendNeeds& needs);

// One --lcd choice as the system at hand offers it. Each system has one table of every
// choice (SystemLcdChoices), from which the command line, its help and its refusals, and the
// backend itself all come.
struct LcdChoiceRow {
  LcdChoice choice;
  std::string_view name;   // the --lcd value; a name ending in ":PATH" takes a path there,
                           // one ending in "[:PATH]" may
  std::string_view usage;  // its --help text, lines after the first indented by the caller
  MakeLcdBackend make;     // null: not on this operating system

  bool Available() const { return make != nullptr; }
  // "file" for "file:PATH" and "hidraw" for "hidraw[:PATH]"; empty for a choice without a
  // path.
  std::string_view PathPrefix() const;
  // True for "hidraw[:PATH]": the name alone is a choice too.
  bool PathOptional() const { return name.ends_with("[:PATH]"); }
};

using LcdChoiceTable = std::span<const LcdChoiceRow>;

// The table of the operating system the applet is built for.
LcdChoiceTable SystemLcdChoices();

// The row of a choice; every table holds each choice exactly once (checked at compile time).
const LcdChoiceRow& RowOf(LcdChoiceTable table, LcdChoice choice);

// Parses an --lcd value; a choice with a path sets it. Nothing for an unknown name.
const LcdChoiceRow* FindLcdChoice(LcdChoiceTable table, std::string_view value, std::string& path);

// "auto, g15daemon, ... or window": every name, for a message.
std::string LcdChoiceNames(LcdChoiceTable table);

// True when the table names every choice exactly once, for a static_assert beside the table.
template <size_t N>
constexpr bool NamesEveryChoiceOnce(const LcdChoiceRow (&rows)[N]) {
  constexpr int kChoices = static_cast<int>(LcdChoice::kWindow) + 1;
  if (N != kChoices) return false;
  for (int choice = 0; choice < kChoices; ++choice) {
    int seen = 0;
    for (const LcdChoiceRow& row : rows) seen += static_cast<int>(row.choice) == choice ? 1 : 0;
    if (seen != 1) return false;
  }
  return true;
}

}  // namespace qvo
