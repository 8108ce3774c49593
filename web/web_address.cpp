/*
 * Parses the listening address strictly, refusing whatever is not in plain decimal form.
 * ParseWebAddress splits host from port, and both the port and each part of the host go through
 * ParseNumber.
 */
#include "web/web_address.hpp"

#include <charconv>

namespace qvo {
namespace {

std::optional<unsigned> ParseNumber(std::string_view text, unsigned highest) {
  // Five digits cannot overflow unsigned, and 65536 still fails against highest. Refusing leading
  // zeros leaves each number one spelling.
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value > highest)
    return std::nullopt;
  return value;
}

}  // namespace

bool IsDottedIpv4(std::string_view text) {
  for (int part = 0; part < 4; ++part) {
    const size_t dot = text.find('.');
    const bool last = part == 3;
    // A dot must follow every part but the last: "1.2.3" fails at the third part, "1.2.3.4.5" at
    // the fourth.
    if (last != (dot == std::string_view::npos)) return false;
    if (!ParseNumber(text.substr(0, dot), 255)) return false;
    text = last ? std::string_view() : text.substr(dot + 1);
  }
  return true;
}

bool IsLoopbackIpv4(std::string_view text) {
  return IsDottedIpv4(text) && text.substr(0, 4) == "127.";
}

std::optional<WebAddress> ParseWebAddress(std::string_view text) {
  WebAddress address;
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    address.host = std::string(text.substr(0, colon));
    // ":8080" has an empty host and is refused, not given the default.
    if (!IsDottedIpv4(address.host)) return std::nullopt;
    text = text.substr(colon + 1);
  }
  const auto port = ParseNumber(text, 65535);
  if (!port || *port == 0) return std::nullopt;
  address.port = static_cast<uint16_t>(*port);
  return address;
}

}  // namespace qvo
