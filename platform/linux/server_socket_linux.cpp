/*
 * Opens the listening IPv4 socket and works on connections through their descriptors. The ends of
 * a connection come back in host byte order, the form PeerSocketOwner takes. Separately,
 * StopSignalsBlocked holds the stop signals back from the thread that makes it, for as long as it
 * lives.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/server_socket.hpp"

namespace qvo {

Result<ServerSocket> ListenOnIpv4(const std::string& host, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    return Error{EINVAL, "not an IPv4 address: " + host};
  }
  const std::string where = "cannot listen on " + host + ":" + std::to_string(port);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Error{errno, where + ": " + std::strerror(errno)};
  // As libmicrohttpd would: a restart finds its port free of old connections. Linux lets no
  // other user's socket share the port for it.
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    // Built before close, which may overwrite errno.
    const Error failed{errno, where + ": " + std::strerror(errno)};
    close(fd);
    return failed;
  }
  return ServerSocket{fd};
}

void CloseServerSocket(ServerSocket socket) {
  if (socket != kNoServerSocket) close(static_cast<int>(socket));
}

// Nothing when either end is not IPv4 or the peer is already gone, since getpeername then fails.
std::optional<ConnectionEnds> EndsOfConnection(ServerSocket connection) {
  const int fd = static_cast<int>(connection);
  sockaddr_in own{}, peer{};
  socklen_t ownLength = sizeof own, peerLength = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
      own.sin_family != AF_INET || peer.sin_family != AF_INET) {
    return std::nullopt;
  }
  return ConnectionEnds{ntohl(own.sin_addr.s_addr), ntohs(own.sin_port),
                        ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)};
}

// Ends both directions but leaves the descriptor open, so its number cannot pass to another file
// before its owner closes it.
void ShutDownConnection(ServerSocket connection) {
  shutdown(static_cast<int>(connection), SHUT_RDWR);
}

void LimitSendBuffer(ServerSocket connection, int bytes) {
  setsockopt(static_cast<int>(connection), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

struct StopSignalsBlocked::SavedMask {
  sigset_t mask;
};

// Threads started while this lives inherit the blocked mask.
StopSignalsBlocked::StopSignalsBlocked() : previous_(std::make_unique<SavedMask>()) {
  sigset_t stop;
  sigemptyset(&stop);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, signal);
  pthread_sigmask(SIG_BLOCK, &stop, &previous_->mask);
}

// Puts back the whole earlier mask, so a signal blocked before stays blocked. The mask is per
// thread: destroy this on the thread that made it.
StopSignalsBlocked::~StopSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &previous_->mask, nullptr);
}

}  // namespace qvo
