#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/clock.hpp"

namespace qvo {

enum class SocketStatus {
  kOk,
  kTimeout,   // nothing within the time given (or, for a poll, nothing there yet)
  kRefused,   // nobody listens
  kClosed,    // the peer went away
  kError,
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
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

std::unique_ptr<TcpSocket> MakeTcpSocket();

}  // namespace qvo
