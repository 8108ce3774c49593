#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qvo {

// What the web view answers to, and who may ask.
enum class WebRoute { kPage, kEvents, kFramePng, kSessionJson, kButton };

// The header a button press must carry: a cross-site form cannot send it, and a cross-site
// script may only after a CORS preflight, which the view never grants.
inline constexpr const char* kPressHeader = "X-Qvo-Press";

struct WebRequest {
  std::string_view method;
  std::string_view path;   // without the query
  std::string_view host;   // the Host header; empty when missing
  std::string_view token;  // the "token" query argument; empty when missing
  bool hasPressHeader = false;
};

struct WebPolicy {
  std::string boundHost;  // the address the view listens on
  uint16_t port = 0;
  std::string token;  // required on every request unless empty
};

struct WebVerdict {
  int status = 200;  // 200: serve the route; else the error status to answer with
  WebRoute route = WebRoute::kPage;
  int button = 0;  // 1..4 with kButton
};

WebVerdict JudgeRequest(const WebRequest& request, const WebPolicy& policy);

// The Host header names this view: a loopback name or the bound address, with the bound
// port or none. With 0.0.0.0 bound, any IPv4 literal (a rebinding page always has a name).
bool HostIsAllowed(std::string_view host, const WebPolicy& policy);

// Compares in time that does not depend on where the texts differ.
bool SameSecret(std::string_view given, std::string_view expected);

}  // namespace qvo
