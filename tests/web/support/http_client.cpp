/*
 * Opens raw TCP connections to the server under test and takes its HTTP answers apart. Fetch
 * connects, sends one request and reads until the peer closes. What arrives collects in the
 * connection's received_, which the Read methods append to and search. The text then goes to
 * StatusOf or BodyOf, and an event stream's body on to EventData and EventFrames, which decodes
 * the base64 frames.
 */
#include "tests/web/support/http_client.hpp"

#include <optional>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <vector>

namespace qvo::webtest {

namespace {

sockaddr_in Ipv4(const std::string& address, uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &result.sin_addr);
  return result;
}

// setfsuid acts on the calling thread only, and is undone at once.
int SocketOwnedBy(const std::optional<uint32_t>& owner) {
  const int before = owner ? setfsuid(*owner) : -1;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Without this, later sockets and file accesses on this thread would still go by the other
  // user's uid.
  if (owner) setfsuid(static_cast<uid_t>(before));
  return fd;
}

}  // namespace

Connection::Connection(uint16_t port, int receiveBuffer) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  // Set before connect, because TCP settles its window scaling in the handshake. A small buffer
  // makes a viewer that does not read stall the sender sooner.
  if (receiveBuffer > 0)
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  const sockaddr_in address = Ipv4("127.0.0.1", port);
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    // -1 is what Connected() reports as a failure and what keeps the destructor from closing the
    // descriptor twice.
    fd_ = -1;
  }
}

Connection::Connection(uint16_t port, const Origin& origin) {
  fd_ = SocketOwnedBy(origin.owner);
  if (fd_ < 0) return;
  // Port 0 lets the system pick the local port.
  const sockaddr_in from = Ipv4(origin.from, 0);
  const sockaddr_in to = Ipv4(origin.to, port);
  // Without an address of its own the socket stays unbound, and connect picks the source.
  const bool bound =
      origin.from.empty() || bind(fd_, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0;
  if (!bound || connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

// Counts bytes from earlier reads too, unless Forget() was called.
bool Connection::ClosedSilently(std::chrono::milliseconds timeout) {
  return ReadToEnd(timeout) && received_.empty();
}

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

bool Connection::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; SIGPIPE would end the whole
    // test program. send may take just part of the bytes, hence the loop.
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool Connection::ReadSome(std::chrono::milliseconds timeout) {
  pollfd waiting{fd_, POLLIN, 0};
  // True also when nothing came in time, so the callers keep a deadline of their own.
  if (poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return true;
  char buffer[16384];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  // 0 is an orderly close and a negative value an error such as a reset; both end the reading.
  if (n <= 0) return false;
  received_.append(buffer, static_cast<size_t>(n));
  return true;
}

bool Connection::ReadUntil(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Searches everything received so far, so a text split over two reads is found, and one that
  // came earlier counts at once.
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
    // The time left is worked out anew for each read, so a steady trickle of data cannot stretch
    // the timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!ReadSome(left)) return true;
  }
  return false;
}

int StatusOf(const std::string& response) {
  // "HTTP/1.1 " is 9 characters and the code 3, so a status line needs at least 12.
  if (response.rfind("HTTP/1.", 0) != 0 || response.size() < 12) return 0;
  return std::atoi(response.substr(9, 3).c_str());
}

std::string Fetch(uint16_t port, const std::string& request) {
  return Fetch(port, Origin{}, request);
}

std::string Fetch(uint16_t port, const Origin& origin, const std::string& request) {
  Connection connection(port, origin);
  if (!connection.Connected() || !connection.Send(request)) return {};
  // The result is not used: after five seconds without a close, what has arrived is still
  // returned.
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
    // Chunk sizes are hexadecimal: "1a" means 26 bytes.
    const size_t size = std::stoul(rest.substr(at, lineEnd - at), nullptr, 16);
    // Size 0 marks the end. A chunk that was cut off is left out, and the body so far is returned.
    if (size == 0 || lineEnd + 2 + size > rest.size()) break;
    body += rest.substr(lineEnd + 2, size);
    // Skips the size line, the data and the line break after it. In "5\r\nhello\r\n0" lineEnd is
    // 1, the data starts at 3 and the next size at 10.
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
    // Older bits fall off the top of group, which is harmless because just the lowest ones are
    // still needed. For "TW", 19 and 22 make 1238 with 12 bits; shifted right by 4 that is 77,
    // "M", and 4 bits wait for the next digit.
    group = (group << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

std::vector<std::string> EventData(const std::string& body, const std::string& type) {
  std::vector<std::string> found;
  size_t at = 0;
  // A blank line ends an event, so one still incomplete at the end of the body is not returned.
  for (size_t end; (end = body.find("\n\n", at)) != std::string::npos; at = end + 2) {
    std::istringstream lines(body.substr(at, end - at));
    std::string name;
    // Tells an event without a data line, which is skipped, from one whose data is empty, which is
    // returned.
    std::optional<std::string> data;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("event: ", 0) == 0) name = line.substr(7);
      if (line.rfind("data: ", 0) == 0) data = line.substr(6);
    }
    if (data && name == type) found.push_back(*data);
  }
  return found;
}

std::vector<std::string> EventFrames(const std::string& body) {
  std::vector<std::string> frames;
  for (const std::string& data : EventData(body, "")) {
    // An untyped event with empty data carries no frame.
    if (!data.empty()) frames.push_back(DecodeBase64(data));
  }
  return frames;
}

}  // namespace qvo::webtest
