#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvo {

// A UTF-8 text as a JSON string, quotes included. Control characters (C0 and C1) are escaped,
// and so are <, > and &, so that the text stays inert even where it lands in markup.
std::string JsonString(std::string_view utf8);

// A whole number, or null when there is none.
std::string JsonInteger(std::optional<int64_t> value);

}  // namespace qvo
