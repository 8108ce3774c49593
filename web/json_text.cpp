#include "web/json_text.hpp"

namespace qvo {
namespace {

void AppendEscape(std::string& out, unsigned code) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u00";
  out += kDigits[(code >> 4) & 15];
  out += kDigits[code & 15];
}

// A C1 control in UTF-8 is C2 80..C2 9F.
bool IsC1At(std::string_view text, size_t i) {
  return static_cast<uint8_t>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<uint8_t>(text[i + 1]) >= 0x80 && static_cast<uint8_t>(text[i + 1]) <= 0x9F;
}

}  // namespace

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<uint8_t>(utf8[i]);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F || byte == '<' || byte == '>' || byte == '&') {
      AppendEscape(out, byte);
    } else if (IsC1At(utf8, i)) {
      AppendEscape(out, static_cast<uint8_t>(utf8[++i]));
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out + "\"";
}

std::string JsonInteger(std::optional<int64_t> value) {
  return value ? std::to_string(*value) : "null";
}

}  // namespace qvo
