/*
 * Joins fields into CSV records, adding quotes only to fields that need them. An empty field stays
 * empty between its commas.
 */
#include "app/csv_row.hpp"

namespace qvo {

std::string CsvField(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string quoted = "\"";
  for (const char byte : field) {
    // The extra quote goes before the one copied below: a"b comes out as "a""b".
    if (byte == '"') quoted.push_back('"');
    quoted.push_back(byte);
  }
  return quoted + "\"";
}

std::string CsvRow(const std::vector<std::string>& fields) {
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row.push_back(',');
    row += CsvField(fields[i]);
  }
  return row + "\r\n";
}

}  // namespace qvo
