#pragma once
#include <cstdint>
#include <string>

namespace qvo {

// Who holds the far end of a connection between peerAddress:peerPort and this machine's
// ownAddress:ownPort (IPv4, host order), where the system tells (Linux: the kernel's socket
// diagnostics; Windows: the TCP table's owning process and its token's user): for one this
// program accepted, the connecting program; for one it made to a local service, the service
// (the user of its listening socket). Told for a connection made on this machine, whatever
// addresses it uses; a connection from elsewhere has no owner here.
struct PeerOwner {
  bool known = false;     // false: from elsewhere, gone already, or not established
  std::string user;       // Linux: the uid; Windows: the whole user SID ("S-1-5-21-...")
  bool mayWatch = false;  // root or the applet's own user (Windows: the applet's own user)
};

PeerOwner PeerOwnerOf(uint32_t peerAddress, uint16_t peerPort, uint32_t ownAddress,
                      uint16_t ownPort);

}  // namespace qvo
