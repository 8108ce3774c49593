#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/server_socket.hpp"
#include "platform/tcp_socket.hpp"

namespace qvo {

// The uid of the socket connected from peerAddress:peerPort to ownAddress:ownPort (IPv4,
// host order): the far end of one of this machine's connections, asked of the kernel for
// that one connection. For a connection this program accepted, the connecting program's;
// for one it made, the listener's (the kernel gives an accepted connection the uid of the
// socket that listened). Nothing when it is not an established connection (gone, closing)
// or not told.
std::optional<uint32_t> PeerSocketOwner(uint32_t peerAddress, uint16_t peerPort,
                                        uint32_t ownAddress, uint16_t ownPort);

// Who may receive the pages: root, this program's own user, and the user the packaged
// g15daemon runs as once it has dropped its rights (nobody). In a user namespace that does
// not map every id, the kernel shows each unmapped owner as the overflow uid (65534, which is
// also nobody's): that uid then names no one and is never trusted.
struct PeerOwnerRule {
  uint32_t ownUser = 0;
  uint32_t daemonUser = 65534;  // nobody
  uint32_t overflowUser = 65534;
  bool everyIdMapped = true;  // false inside most user namespaces
};
bool IsTrustedPeerOwner(const PeerOwnerRule& rule, uint32_t uid);
// Who may watch the web view from this machine: root and this program's own user (the
// overflow uid never, where it names no one).
bool IsWatcherOwner(const PeerOwnerRule& rule, uint32_t uid);
// The rule of this process: its real user, nobody from the user database, the kernel's
// overflow uid and its user namespace's map.
PeerOwnerRule ThisProcessOwnerRule();

// Whether a /proc/PID/uid_map text maps all 4294967295 ids (the initial namespace, or one
// made with a whole map).
bool MapsEveryId(std::string_view uidMap);

// Whether the listener at the far end of a connection this program made to a local service
// may receive the pages; the reason says why not, and what to do.
PeerOwnerCheck CheckListeningPeer(const ConnectionEnds& ends);

}  // namespace qvo
