#include "platform/windows/win32.hpp"
// After win32.hpp, which keeps <windows.h> from pulling in the old winsock.h.
#include <winsock2.h>

#include <algorithm>
#include <limits>
#include <string>

#include "platform/peer_owner.hpp"
#include "platform/server_socket.hpp"
#include "platform/tcp_socket.hpp"
#include "platform/windows/winsock_start.hpp"

namespace qvo {
namespace {

SocketStatus StatusOf(int error) {
  switch (error) {
    case WSAECONNREFUSED:
      return SocketStatus::kRefused;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
    case WSAENOTCONN:
    case WSAENETRESET:
      return SocketStatus::kClosed;
    case WSAETIMEDOUT:
      return SocketStatus::kTimeout;
    default:
      return SocketStatus::kError;
  }
}

int ChunkSize(size_t bytes) {
  return static_cast<int>(std::min<size_t>(bytes, std::numeric_limits<int>::max()));
}

enum class Readiness { kReadable, kWritable, kConnected };

// A non-blocking socket; every wait is a select with the caller's time limit. select, not
// WSAPoll: older WSAPoll does not report a refused connection.
class WindowsTcpSocket final : public TcpSocket {
 public:
  ~WindowsTcpSocket() override { Close(); }
  SocketStatus Connect(uint16_t port, int timeoutMs) override;
  SocketStatus ReceiveExact(void* buffer, size_t size, int timeoutMs) override;
  SocketStatus ReceiveAvailable(void* buffer, size_t size, size_t& received) override;
  SocketStatus SendAll(const void* buffer, size_t size, int timeoutMs) override;
  SocketStatus SendUrgent(char byte) override;
  SocketStatus ReceiveUrgent(char& byte) override;
  void Close() override;
  bool IsOpen() const override { return socket_ != INVALID_SOCKET; }
  PeerOwnerCheck CheckPeerOwner() const override;

 private:
  SocketStatus Wait(Readiness readiness, int64_t deadline) const;
  SocketStatus FinishConnect(int64_t deadline);

  SOCKET socket_ = INVALID_SOCKET;
};

// A failed connection shows in the error set; its reason is then asked for with SO_ERROR.
SocketStatus WindowsTcpSocket::Wait(Readiness readiness, int64_t deadline) const {
  const int64_t left = deadline - SteadyMilliseconds();
  if (left <= 0) return SocketStatus::kTimeout;
  fd_set readable, writable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket_, readiness == Readiness::kReadable ? &readable : &writable);
  if (readiness == Readiness::kConnected) FD_SET(socket_, &failed);
  timeval limit{static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
  const int ready = select(0, &readable, &writable, &failed, &limit);
  if (ready == 0) return SocketStatus::kTimeout;
  return ready < 0 ? StatusOf(WSAGetLastError()) : SocketStatus::kOk;
}

SocketStatus WindowsTcpSocket::Connect(uint16_t port, int timeoutMs) {
  Close();
  if (!StartWinsock()) return SocketStatus::kError;
  socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket_ == INVALID_SOCKET) return SocketStatus::kError;
  u_long nonBlocking = 1;
  SetHandleInformation(reinterpret_cast<HANDLE>(socket_), HANDLE_FLAG_INHERIT, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SocketStatus status = SocketStatus::kOk;
  if (ioctlsocket(socket_, FIONBIO, &nonBlocking) != 0) {
    status = SocketStatus::kError;
  } else if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int error = WSAGetLastError();
    status =
        error == WSAEWOULDBLOCK ? FinishConnect(SteadyMilliseconds() + timeoutMs) : StatusOf(error);
  }
  if (status != SocketStatus::kOk) Close();
  return status;
}

SocketStatus WindowsTcpSocket::FinishConnect(int64_t deadline) {
  const SocketStatus status = Wait(Readiness::kConnected, deadline);
  if (status != SocketStatus::kOk) return status;
  int error = 0;
  int length = sizeof error;
  getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
  return error == 0 ? SocketStatus::kOk : StatusOf(error);
}

SocketStatus WindowsTcpSocket::ReceiveExact(void* buffer, size_t size, int timeoutMs) {
  if (!IsOpen()) return SocketStatus::kError;
  const int64_t deadline = SteadyMilliseconds() + timeoutMs;
  auto* bytes = static_cast<char*>(buffer);
  for (size_t done = 0; done < size;) {
    const int got = recv(socket_, bytes + done, ChunkSize(size - done), 0);
    if (got == 0) return SocketStatus::kClosed;
    if (got > 0) {
      done += static_cast<size_t>(got);
      continue;
    }
    const int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) return StatusOf(error);
    if (const SocketStatus status = Wait(Readiness::kReadable, deadline);
        status != SocketStatus::kOk) {
      return status;
    }
  }
  return SocketStatus::kOk;
}

SocketStatus WindowsTcpSocket::ReceiveAvailable(void* buffer, size_t size, size_t& received) {
  received = 0;
  if (!IsOpen()) return SocketStatus::kError;
  const int got = recv(socket_, static_cast<char*>(buffer), ChunkSize(size), 0);
  if (got == 0) return SocketStatus::kClosed;
  if (got < 0) {
    const int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK ? SocketStatus::kTimeout : StatusOf(error);
  }
  received = static_cast<size_t>(got);
  return SocketStatus::kOk;
}

SocketStatus WindowsTcpSocket::SendAll(const void* buffer, size_t size, int timeoutMs) {
  if (!IsOpen()) return SocketStatus::kError;
  const int64_t deadline = SteadyMilliseconds() + timeoutMs;
  const auto* bytes = static_cast<const char*>(buffer);
  for (size_t done = 0; done < size;) {
    const int sent = send(socket_, bytes + done, ChunkSize(size - done), 0);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
      continue;
    }
    const int error = sent < 0 ? WSAGetLastError() : WSAEWOULDBLOCK;
    if (error != WSAEWOULDBLOCK) return StatusOf(error);
    if (const SocketStatus status = Wait(Readiness::kWritable, deadline);
        status != SocketStatus::kOk) {
      return status;
    }
  }
  return SocketStatus::kOk;
}

SocketStatus WindowsTcpSocket::SendUrgent(char byte) {
  if (!IsOpen()) return SocketStatus::kError;
  if (send(socket_, &byte, 1, MSG_OOB) == 1) return SocketStatus::kOk;
  const int error = WSAGetLastError();
  return error == WSAEWOULDBLOCK ? SocketStatus::kTimeout : StatusOf(error);
}

// WSAEINVAL: no urgent byte is pending.
SocketStatus WindowsTcpSocket::ReceiveUrgent(char& byte) {
  if (!IsOpen()) return SocketStatus::kError;
  if (recv(socket_, &byte, 1, MSG_OOB) == 1) return SocketStatus::kOk;
  const int error = WSAGetLastError();
  return error == WSAEWOULDBLOCK || error == WSAEINVAL ? SocketStatus::kTimeout : StatusOf(error);
}

// The system's own accounts, as which a daemon installed as a service runs.
bool IsServiceAccount(const std::string& sid) {
  return sid == "S-1-5-18" || sid == "S-1-5-19" || sid == "S-1-5-20";
}

// The listener's accepted socket is looked up as a web viewer's is. Its owner stays unknown
// where this process may not open the process holding it (another user's, as a rule) or the
// system does not name one (under Wine, a program outside Wine): then it counts as trusted,
// so that the daemon is still reached; an owner named as another user is refused.
PeerOwnerCheck WindowsTcpSocket::CheckPeerOwner() const {
  const auto ends = EndsOfConnection(static_cast<ServerSocket>(socket_));
  if (!ends) return {false, "cannot tell who listens: the connection has no ends"};
  const PeerOwner owner =
      PeerOwnerOf(ends->peerAddress, ends->peerPort, ends->ownAddress, ends->ownPort);
  if (!owner.known || owner.mayWatch || IsServiceAccount(owner.user)) return {};
  return {false, "127.0.0.1:" + std::to_string(ends->peerPort) + " is held by user " + owner.user +
                     ", neither this user nor a system service"};
}

void WindowsTcpSocket::Close() {
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  socket_ = INVALID_SOCKET;
}

}  // namespace

std::unique_ptr<TcpSocket> MakeTcpSocket() { return std::make_unique<WindowsTcpSocket>(); }

// A daemon on this machine is a 64-bit program on 64-bit Windows (under Cygwin or WSL its
// unsigned long is 8 bytes), whatever this build's own width.
size_t NativeLongBytes() {
#ifdef _WIN64
  return 8;
#else
  BOOL underWow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &underWow64) && underWow64 ? 8 : 4;
#endif
}

}  // namespace qvo
