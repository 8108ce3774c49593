#pragma once
#include <cstdint>

namespace qvo {

// Who holds the connecting end of a connection from peerAddress:peerPort to this machine's
// ownAddress:ownPort (IPv4, host order), where the system tells (Linux: the kernel's socket
// diagnostics; Windows: the TCP table's owning process and its token's user).
struct PeerOwner {
  bool known = false;     // false: not found (gone already), or not an established connection
  uint32_t uid = 0;       // Windows: the user SID's relative id
  bool mayWatch = false;  // root or the applet's own user (Windows: the applet's own user)
};

PeerOwner LoopbackPeerOwner(uint32_t peerAddress, uint16_t peerPort, uint32_t ownAddress,
                            uint16_t ownPort);

}  // namespace qvo
