#include "tests/web/support/http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <vector>

namespace qvo::webtest {

Connection::Connection(uint16_t port, int receiveBuffer) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

bool Connection::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool Connection::ReadSome(std::chrono::milliseconds timeout) {
  pollfd waiting{fd_, POLLIN, 0};
  if (poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return true;
  char buffer[16384];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  received_.append(buffer, static_cast<size_t>(n));
  return true;
}

bool Connection::ReadUntil(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (received_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadSome(left)) return received_.find(text) != std::string::npos;
  }
  return true;
}

bool Connection::ReadToEnd(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!ReadSome(left)) return true;
  }
  return false;
}

int StatusOf(const std::string& response) {
  if (response.rfind("HTTP/1.", 0) != 0 || response.size() < 12) return 0;
  return std::atoi(response.substr(9, 3).c_str());
}

std::string Fetch(uint16_t port, const std::string& request) {
  Connection connection(port);
  if (!connection.Connected() || !connection.Send(request)) return {};
  connection.ReadToEnd(std::chrono::seconds(5));
  return connection.Received();
}

std::string BodyOf(const std::string& response) {
  const size_t headersEnd = response.find("\r\n\r\n");
  if (headersEnd == std::string::npos) return {};
  const std::string headers = response.substr(0, headersEnd);
  std::string rest = response.substr(headersEnd + 4);
  if (headers.find("chunked") == std::string::npos) return rest;
  std::string body;
  size_t at = 0;
  for (;;) {
    const size_t lineEnd = rest.find("\r\n", at);
    if (lineEnd == std::string::npos) break;
    const size_t size = std::stoul(rest.substr(at, lineEnd - at), nullptr, 16);
    if (size == 0 || lineEnd + 2 + size > rest.size()) break;
    body += rest.substr(lineEnd + 2, size);
    at = lineEnd + 2 + size + 2;
  }
  return body;
}

std::string DecodeBase64(const std::string& text) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    const size_t value = kDigits.find(c);
    if (value == std::string::npos) continue;  // padding
    group = (group << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

std::vector<std::string> EventFrames(const std::string& body) {
  std::vector<std::string> frames;
  size_t at = 0;
  while ((at = body.find("data: ", at)) != std::string::npos) {
    const size_t end = body.find("\n\n", at);
    if (end == std::string::npos) break;
    const std::string data = body.substr(at + 6, end - at - 6);
    if (!data.empty()) frames.push_back(DecodeBase64(data));
    at = end;
  }
  return frames;
}

}  // namespace qvo::webtest
