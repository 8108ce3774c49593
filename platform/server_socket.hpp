#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace qvo {

// A server's socket as the system names it: a descriptor on POSIX, a SOCKET on Windows.
using ServerSocket = std::intptr_t;
inline constexpr ServerSocket kNoServerSocket = -1;

// A non-blocking TCP socket listening on an IPv4 address, not handed to child processes.
// No other program may take over its port while it listens. An Error with the system's error
// number when the address cannot be served.
Result<ServerSocket> ListenOnIpv4(const std::string& host, uint16_t port);
void CloseServerSocket(ServerSocket socket);

// Both ends of an accepted IPv4 connection, host order.
struct ConnectionEnds {
  uint32_t ownAddress = 0;
  uint16_t ownPort = 0;
  uint32_t peerAddress = 0;
  uint16_t peerPort = 0;
};
std::optional<ConnectionEnds> EndsOfConnection(ServerSocket connection);

// Ends the connection both ways; the server then closes it without answering.
void ShutDownConnection(ServerSocket connection);
// Caps what the system buffers for a peer that stopped reading.
void LimitSendBuffer(ServerSocket connection, int bytes);

// While one lives, threads started keep SIGINT, SIGTERM and SIGHUP blocked, so those always
// land on the main thread (POSIX); Windows delivers no such signals to threads.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked();
  ~StopSignalsBlocked();
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  struct SavedMask;  // the calling thread's mask before, where there is one
  std::unique_ptr<SavedMask> previous_;
};

}  // namespace qvo
