/*
 * Connects to a port on the loopback address and moves bytes over one non-blocking descriptor,
 * which is -1 while nothing is open. Connect has to succeed before the transfers. ReceiveExact and
 * SendAll try the socket first and turn to poll only when it has no data or no room, under one
 * deadline for the whole buffer; the other transfers return at once. A failed transfer leaves the
 * descriptor open until Close.
 */
#ifndef __linux__
#error "tcp_socket_linux.cpp is the Linux implementation"
#endif
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/socket_owner_linux.hpp"
#include "platform/tcp_socket.hpp"

namespace qvo {
namespace {

// A non-blocking socket; every wait is a poll with the caller's time limit.
class LinuxTcpSocket final : public TcpSocket {
 public:
  ~LinuxTcpSocket() override { Close(); }
  SocketStatus Connect(uint16_t port, int timeoutMs) override;
  SocketStatus ReceiveExact(void* buffer, size_t size, int timeoutMs) override;
  SocketStatus ReceiveAvailable(void* buffer, size_t size, size_t& received) override;
  SocketStatus SendAll(const void* buffer, size_t size, int timeoutMs) override;
  SocketStatus SendUrgent(char byte) override;
  SocketStatus ReceiveUrgent(char& byte) override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0; }
  PeerOwnerCheck CheckPeerOwner() const override;

 private:
  SocketStatus Wait(short events, int64_t deadline) const;

  int fd_ = -1;
};

// ECONNREFUSED stays apart from a lost connection: nothing listened on the port. EPIPE arrives
// here because the sends suppress SIGPIPE.
SocketStatus StatusOf(int error) {
  if (error == ECONNREFUSED) return SocketStatus::kRefused;
  if (error == EPIPE || error == ECONNRESET || error == ENOTCONN) return SocketStatus::kClosed;
  return SocketStatus::kError;
}

// The deadline is a point in time, so repeated waits share one limit: with 500 ms given and 200
// used, poll gets 300. A signal ends the wait as a timeout. kOk may also mean an error or hang-up,
// which the caller's next socket call reports.
SocketStatus LinuxTcpSocket::Wait(short events, int64_t deadline) const {
  const int64_t left = deadline - SteadyMilliseconds();
  if (left <= 0) return SocketStatus::kTimeout;
  pollfd entry{fd_, events, 0};
  const int ready = poll(&entry, 1, static_cast<int>(left));
  if (ready == 0) return SocketStatus::kTimeout;
  if (ready < 0) return errno == EINTR ? SocketStatus::kTimeout : SocketStatus::kError;
  return SocketStatus::kOk;
}

SocketStatus LinuxTcpSocket::Connect(uint16_t port, int timeoutMs) {
  Close();
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return SocketStatus::kError;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    return SocketStatus::kOk;
  }
  SocketStatus status =
      errno == EINPROGRESS ? Wait(POLLOUT, SteadyMilliseconds() + timeoutMs) : StatusOf(errno);
  if (status == SocketStatus::kOk) {
    // Writable only means the attempt has ended. SO_ERROR tells how: 0 for a connection, or an
    // error such as ECONNREFUSED, which becomes kRefused.
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) status = StatusOf(error);
  }
  if (status != SocketStatus::kOk) Close();
  return status;
}

// On a timeout or close, bytes already received are gone from the stream and no count is returned,
// so the caller cannot simply start the message again.
SocketStatus LinuxTcpSocket::ReceiveExact(void* buffer, size_t size, int timeoutMs) {
  const int64_t deadline = SteadyMilliseconds() + timeoutMs;
  auto* bytes = static_cast<char*>(buffer);
  for (size_t done = 0; done < size;) {
    const ssize_t got = recv(fd_, bytes + done, size - done, 0);
    if (got == 0) return SocketStatus::kClosed;
    if (got > 0) {
      done += static_cast<size_t>(got);
      continue;
    }
    if (errno != EAGAIN && errno != EINTR) return StatusOf(errno);
    if (const SocketStatus status = Wait(POLLIN, deadline); status != SocketStatus::kOk)
      return status;
  }
  return SocketStatus::kOk;
}

SocketStatus LinuxTcpSocket::ReceiveAvailable(void* buffer, size_t size, size_t& received) {
  received = 0;
  const ssize_t got = recv(fd_, buffer, size, 0);
  // A request for 0 bytes would also return 0, so size must be above 0 for kClosed to mean the
  // peer ended the stream.
  if (got == 0) return SocketStatus::kClosed;
  if (got < 0) return errno == EAGAIN || errno == EINTR ? SocketStatus::kTimeout : StatusOf(errno);
  received = static_cast<size_t>(got);
  return SocketStatus::kOk;
}

SocketStatus LinuxTcpSocket::SendAll(const void* buffer, size_t size, int timeoutMs) {
  const int64_t deadline = SteadyMilliseconds() + timeoutMs;
  const auto* bytes = static_cast<const char*>(buffer);
  for (size_t done = 0; done < size;) {
    const ssize_t sent = send(fd_, bytes + done, size - done, MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno != EAGAIN && errno != EINTR) return StatusOf(errno);
    if (const SocketStatus status = Wait(POLLOUT, deadline); status != SocketStatus::kOk)
      return status;
  }
  return SocketStatus::kOk;
}

SocketStatus LinuxTcpSocket::SendUrgent(char byte) {
  if (send(fd_, &byte, 1, MSG_OOB | MSG_NOSIGNAL) == 1) return SocketStatus::kOk;
  return StatusOf(errno);
}

// EINVAL: no urgent byte is pending (none came, or it was taken already).
SocketStatus LinuxTcpSocket::ReceiveUrgent(char& byte) {
  if (recv(fd_, &byte, 1, MSG_OOB | MSG_DONTWAIT) == 1) return SocketStatus::kOk;
  // EAGAIN: the peer announced an urgent byte that has not arrived yet; a later call may get it.
  if (errno == EINVAL || errno == EAGAIN || errno == EINTR) return SocketStatus::kTimeout;
  return StatusOf(errno);
}

PeerOwnerCheck LinuxTcpSocket::CheckPeerOwner() const {
  const auto ends = EndsOfConnection(fd_);
  if (!ends) return {false, "cannot tell who listens: the connection has no ends"};
  return CheckListeningPeer(*ends);
}

void LinuxTcpSocket::Close() {
  // After the reset to -1 a second call does nothing, as when the destructor follows Close; the
  // old number may belong to another descriptor by then.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace

std::unique_ptr<TcpSocket> MakeTcpSocket() { return std::make_unique<LinuxTcpSocket>(); }

// The kernel's machine name: a 32-bit program on a 64-bit kernel still talks to a 64-bit daemon.
size_t NativeLongBytes() {
  utsname system{};
  if (uname(&system) != 0) return sizeof(unsigned long);
  // x86_64 and aarch64 carry the 64 in their names; s390x and alpha are 64-bit without it. i686
  // matches none and gives 4.
  const bool wide = std::strstr(system.machine, "64") != nullptr ||
                    std::strcmp(system.machine, "s390x") == 0 ||
                    std::strcmp(system.machine, "alpha") == 0;
  return wide ? 8 : 4;
}

}  // namespace qvo
