#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvo {

// Where the web view listens: an IPv4 address and a port.
struct WebAddress {
  std::string host = "127.0.0.1";
  uint16_t port = 0;
};

// "PORT" or "ADDR:PORT" with ADDR a dotted IPv4 address; nothing when malformed.
std::optional<WebAddress> ParseWebAddress(std::string_view text);

bool IsDottedIpv4(std::string_view text);
// 127.0.0.0/8.
bool IsLoopbackIpv4(std::string_view text);

}  // namespace qvo
