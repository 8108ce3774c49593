#include "web/request_rules.hpp"

#include "web/web_address.hpp"

namespace qvo {
namespace {

bool IsLoopbackName(std::string_view name) {
  return name == "localhost" || name == "[::1]" || IsLoopbackIpv4(name);
}

bool NameIsAllowed(std::string_view name, const WebPolicy& policy) {
  if (IsLoopbackName(name) || name == policy.boundHost) return true;
  return policy.boundHost == "0.0.0.0" && IsDottedIpv4(name);
}

// Splits "name[:port]"; an IPv6 literal keeps its brackets.
bool SplitHost(std::string_view host, std::string_view& name, std::string_view& port) {
  const size_t bracket = host.rfind(']');
  const size_t colon = host.rfind(':');
  const bool hasPort =
      colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  name = hasPort ? host.substr(0, colon) : host;
  port = hasPort ? host.substr(colon + 1) : std::string_view();
  return !name.empty() && (!hasPort || !port.empty());
}

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

WebVerdict Serve(WebRoute route, std::string_view method, std::string_view wanted) {
  return {method == wanted ? 200 : 405, route, 0};
}

WebVerdict JudgeButton(const WebRequest& request) {
  const std::string_view rest = request.path.substr(8);  // after "/button/"
  if (rest.size() != 1 || rest[0] < '1' || rest[0] > '4') return {404, WebRoute::kButton, 0};
  if (request.method != "POST") return {405, WebRoute::kButton, 0};
  if (!request.hasPressHeader) return {403, WebRoute::kButton, 0};
  return {200, WebRoute::kButton, rest[0] - '0'};
}

}  // namespace

bool SameSecret(std::string_view given, std::string_view expected) {
  unsigned difference = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    const char g = i < given.size() ? given[i] : '\0';
    difference |= static_cast<unsigned>(g ^ expected[i]);
  }
  return difference == 0;
}

bool HostIsAllowed(std::string_view host, const WebPolicy& policy) {
  std::string_view name;
  std::string_view port;
  if (!SplitHost(host, name, port)) return false;
  if (!port.empty() && port != std::to_string(policy.port)) return false;
  return NameIsAllowed(ToLower(name), policy);
}

WebVerdict JudgeRequest(const WebRequest& request, const WebPolicy& policy) {
  if (!HostIsAllowed(request.host, policy)) return {403, WebRoute::kPage, 0};
  if (!policy.token.empty() && !SameSecret(request.token, policy.token)) {
    return {403, WebRoute::kPage, 0};
  }
  if (request.path == "/") return Serve(WebRoute::kPage, request.method, "GET");
  if (request.path == "/events") return Serve(WebRoute::kEvents, request.method, "GET");
  if (request.path == "/frame.png") return Serve(WebRoute::kFramePng, request.method, "GET");
  if (request.path == "/session.json") {
    return Serve(WebRoute::kSessionJson, request.method, "GET");
  }
  if (request.path.substr(0, 8) == "/button/") return JudgeButton(request);
  return {404, WebRoute::kPage, 0};
}

}  // namespace qvo
