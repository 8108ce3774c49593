#include "platform/windows/win32.hpp"
// After win32.hpp, which keeps <windows.h> from pulling in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/server_socket.hpp"
#include "platform/windows/winsock_start.hpp"

namespace qvo {
namespace {

std::string SocketErrorText(int error) {
  switch (error) {
    case WSAEADDRINUSE:
      return "address already in use";
    case WSAEACCES:
      return "permission denied";
    case WSAEADDRNOTAVAIL:
      return "cannot assign requested address";
    default:
      return "socket error " + std::to_string(error);
  }
}

SOCKET AsSocket(ServerSocket socket) { return static_cast<SOCKET>(socket); }

Error FailedAt(const std::string& where) {
  const int error = WSAGetLastError();
  return {error, where + ": " + SocketErrorText(error)};
}

}  // namespace

Result<ServerSocket> ListenOnIpv4(const std::string& host, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    return Error{WSAEINVAL, "not an IPv4 address: " + host};
  }
  const std::string where = "cannot listen on " + host + ":" + std::to_string(port);
  if (!StartWinsock()) return Error{WSASYSNOTREADY, where + ": no Windows sockets"};
  const SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return FailedAt(where);
  // Windows lets another program bind a port in use with SO_REUSEADDR and take over its
  // connections, unless the listener holds it exclusively.
  const BOOL on = TRUE;
  u_long nonBlocking = 1;
  if (setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                 sizeof on) != 0 ||
      ioctlsocket(socket, FIONBIO, &nonBlocking) != 0 ||
      bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(socket, SOMAXCONN) != 0) {
    const Error failed = FailedAt(where);
    closesocket(socket);
    return failed;
  }
  return static_cast<ServerSocket>(socket);
}

void CloseServerSocket(ServerSocket socket) {
  if (socket != kNoServerSocket) closesocket(AsSocket(socket));
}

std::optional<ConnectionEnds> EndsOfConnection(ServerSocket connection) {
  sockaddr_in own{}, peer{};
  int ownLength = sizeof own, peerLength = sizeof peer;
  if (getsockname(AsSocket(connection), reinterpret_cast<sockaddr*>(&own), &ownLength) != 0 ||
      getpeername(AsSocket(connection), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
      own.sin_family != AF_INET || peer.sin_family != AF_INET) {
    return std::nullopt;
  }
  return ConnectionEnds{ntohl(own.sin_addr.s_addr), ntohs(own.sin_port),
                        ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)};
}

void ShutDownConnection(ServerSocket connection) { shutdown(AsSocket(connection), SD_BOTH); }

void LimitSendBuffer(ServerSocket connection, int bytes) {
  setsockopt(AsSocket(connection), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes),
             sizeof bytes);
}

struct StopSignalsBlocked::SavedMask {};

StopSignalsBlocked::StopSignalsBlocked() = default;
StopSignalsBlocked::~StopSignalsBlocked() = default;

}  // namespace qvo
