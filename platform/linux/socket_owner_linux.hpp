#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/tcp_socket.hpp"

namespace qvo {

// The uids of the sockets in one of the kernel's socket tables (/proc/net/tcp or tcp6) that
// are the far end of this program's loopback connection from ownPort to peerPort. The kernel
// gives an accepted connection the uid of the socket that listened.
std::vector<uint32_t> PeerSocketOwners(std::string_view table, uint16_t ownPort,
                                       uint16_t peerPort);

// Who may receive the pages: root, this program's own user, and the user the packaged
// g15daemon runs as once it has dropped its rights (nobody).
bool IsTrustedPeerOwner(uint32_t uid);

// Looks the far end of the connection up in both tables: trusted only when it is found and
// every entry found belongs to a trusted user.
PeerOwnerCheck CheckLoopbackPeer(uint16_t ownPort, uint16_t peerPort);

}  // namespace qvo
