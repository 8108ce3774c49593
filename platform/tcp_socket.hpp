#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.hpp"

namespace qvo {

enum class SocketStatus {
  kOk,
  kTimeout,  // nothing within the time given (or, for a poll, nothing there yet)
  kRefused,  // nobody listens
  kClosed,   // the peer went away
  kError,
};

// Whether the program at the other end of a connection may see what the applet sends.
struct PeerOwnerCheck {
  bool trusted = true;
  std::string reason;  // why not, for the user
};

// A TCP connection to a local service. Every call returns within the time it is given; none
// raises a signal when the peer has gone.
class TcpSocket {
 public:
  virtual ~TcpSocket() = default;
  virtual SocketStatus Connect(uint16_t port, int timeoutMs) = 0;
  virtual SocketStatus ReceiveExact(void* buffer, size_t size, int timeoutMs) = 0;
  // Takes what has arrived, up to size bytes, without waiting; received says how much.
  virtual SocketStatus ReceiveAvailable(void* buffer, size_t size, size_t& received) = 0;
  virtual SocketStatus SendAll(const void* buffer, size_t size, int timeoutMs) = 0;
  // One out-of-band byte.
  virtual SocketStatus SendUrgent(char byte) = 0;
  // The out-of-band byte that has arrived, without waiting: kTimeout while none has.
  virtual SocketStatus ReceiveUrgent(char& byte) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Any local user may listen on a free port: the owner of the far end's socket (PeerOwnerOf)
  // tells a system service from a stranger. Linux refuses a listener whose owner it cannot
  // tell; Windows, which cannot tell another user's, refuses only an owner it names.
  virtual PeerOwnerCheck CheckPeerOwner() const = 0;
};

std::unique_ptr<TcpSocket> MakeTcpSocket();

// Bytes in the unsigned long of a native program on this machine (what a local daemon
// writes as its key word): 8 on a 64-bit system, 4 on a 32-bit one.
size_t NativeLongBytes();

}  // namespace qvo
