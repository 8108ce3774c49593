#include "lcd/lcd_choices.hpp"

#include "lcd/backends/file_backend.hpp"
#include "lcd/backends/none_backend.hpp"
#include "platform/platform_services.hpp"

namespace qvo {

std::unique_ptr<LcdBackend> MakeFileBackend(const LcdBackendNeeds& needs) {
  return std::make_unique<FileBackend>(needs.framePath, TellUser);
}

std::unique_ptr<LcdBackend> MakeNoneBackend(const LcdBackendNeeds&) {
  return std::make_unique<NoneBackend>();
}

std::string_view LcdChoiceRow::PathPrefix() const {
  constexpr std::string_view kPath = ":PATH";
  constexpr std::string_view kOptionalPath = "[:PATH]";
  if (PathOptional()) return name.substr(0, name.size() - kOptionalPath.size());
  if (!name.ends_with(kPath)) return {};
  return name.substr(0, name.size() - kPath.size());
}

const LcdChoiceRow& RowOf(LcdChoiceTable table, LcdChoice choice) {
  for (const LcdChoiceRow& row : table) {
    if (row.choice == choice) return row;
  }
  return table.front();  // unreachable: NamesEveryChoiceOnce holds for every table
}

// A path must follow its prefix and colon: "file:" alone names nothing.
const LcdChoiceRow* FindLcdChoice(LcdChoiceTable table, std::string_view value, std::string& path) {
  for (const LcdChoiceRow& row : table) {
    const std::string_view prefix = row.PathPrefix();
    if (prefix.empty()) {
      if (value == row.name) return &row;
    } else if (row.PathOptional() && value == prefix) {
      return &row;
    } else if (value.size() > prefix.size() + 1 && value.starts_with(prefix) &&
               value[prefix.size()] == ':') {
      path = value.substr(prefix.size() + 1);
      return &row;
    }
  }
  return nullptr;
}

std::string LcdChoiceNames(LcdChoiceTable table) {
  std::string names;
  for (size_t i = 0; i < table.size(); ++i) {
    if (i > 0) names += i + 1 == table.size() ? " or " : ", ";
    names += table[i].name;
  }
  return names;
}

}  // namespace qvo
