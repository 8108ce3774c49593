#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvo::webtest {

// Where a test connection comes from: the user who owns its socket (the kernel records the
// file-system uid of the thread that makes it, so root can make one of any user's without a
// process of its own) and its own address; it goes to the address given.
struct Origin {
  Origin() = default;
  Origin(std::optional<uint32_t> ownedBy, std::string fromAddress = {},
         std::string toAddress = "127.0.0.1")
      : owner(ownedBy), from(std::move(fromAddress)), to(std::move(toAddress)) {}
  std::optional<uint32_t> owner;  // none: this process's user
  std::string from;               // none: the system's choice
  std::string to = "127.0.0.1";
};

// A TCP connection for raw HTTP in tests; closes on destruction.
class Connection {
 public:
  explicit Connection(uint16_t port, int receiveBuffer = 0);  // 0: the system's size
  Connection(uint16_t port, const Origin& origin);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Connected() const { return fd_ >= 0; }
  bool Send(const std::string& bytes);
  // Reads until the text is seen (true) or the time is up / the peer closed (false).
  bool ReadUntil(const std::string& text, std::chrono::milliseconds timeout);
  // Reads until the peer closes; false when it does not in time.
  bool ReadToEnd(std::chrono::milliseconds timeout);
  // Whether the peer closed within the time without sending anything.
  bool ClosedSilently(std::chrono::milliseconds timeout);
  // Drops what has been read so far.
  void Forget() { received_.clear(); }
  const std::string& Received() const { return received_; }
  int Fd() const { return fd_; }

 private:
  // Appends what arrives within the time; false when the peer closed or failed.
  bool ReadSome(std::chrono::milliseconds timeout);

  int fd_ = -1;
  std::string received_;
};

// The status code of a response ("HTTP/1.1 404 ..."), or 0.
int StatusOf(const std::string& response);

// One request with "Connection: close", the whole response; empty when none came.
std::string Fetch(uint16_t port, const std::string& request);
std::string Fetch(uint16_t port, const Origin& origin, const std::string& request);

// The body of a response with a chunked or a plain body.
std::string BodyOf(const std::string& response);

// The "data:" lines of a Server-Sent Event stream's body, of the events of one type ("" for
// events without a type, the frames).
std::vector<std::string> EventData(const std::string& body, const std::string& type);

// The frames carried in the untyped events of a Server-Sent Event stream's body, decoded
// from base64 (each 860 bytes packed one bit a pixel).
std::vector<std::string> EventFrames(const std::string& body);
std::string DecodeBase64(const std::string& text);

}  // namespace qvo::webtest
