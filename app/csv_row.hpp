#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

// One record of comma-separated values as RFC 4180 writes it: a field holding a comma, a
// quote, a carriage return or a line feed is put in quotes with its quotes doubled; any other
// byte stands as it is. The record ends with CR LF.
std::string CsvRow(const std::vector<std::string>& fields);

// One field, quoted where it must be.
std::string CsvField(std::string_view field);

}  // namespace qvo
