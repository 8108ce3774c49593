/*
 * Opens the server and builds the URL from one address and one token, so the link handed out
 * matches what the server was given.
 */
#include "web/web_view.hpp"

#include "platform/random_bytes.hpp"

namespace qvo {
namespace {

constexpr size_t kTokenBytes = 16;

// Two digits per byte, high half first: 0xA7 becomes "a7", so a 16-byte token is 32 characters,
// none needing escaping in a URL.
std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char byte : bytes) {
    // Without the cast, a signed char above 0x7F would give a negative index.
    text += kDigits[static_cast<uint8_t>(byte) >> 4];
    text += kDigits[static_cast<uint8_t>(byte) & 15];
  }
  return text;
}

std::string UrlOf(const WebAddress& address, const std::string& token) {
  // A view on every address is reached through any of them; loopback is one that works here.
  const std::string host = address.host == "0.0.0.0" ? "127.0.0.1" : address.host;
  return "http://" + host + ":" + std::to_string(address.port) + "/" +
         (token.empty() ? "" : "?token=" + token);
}

}  // namespace

Result<StartedView> OpenWebView(const WebAddress& address, FrameExchange& frames) {
  WebServerConfig config{address, {}};
  if (!IsLoopbackIpv4(address.host)) {
    const auto bytes = RandomBytes(kTokenBytes);
    if (!bytes) return Error{0, "no random numbers for the web view's token"};
    config.token = Hex(*bytes);
  }
  Result<std::unique_ptr<WebServer>> server = WebServer::Open(config, frames);
  if (!server.ok()) return server.error();
  return StartedView{std::move(*server), UrlOf(address, config.token)};
}

}  // namespace qvo
