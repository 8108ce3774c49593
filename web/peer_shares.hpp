#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "platform/peer_owner.hpp"

namespace qvo {

// How a connection to the view is counted and whether it may be served at all. A local user
// may connect from any 127.x.y.z address and from every other address of this machine, so an
// address says nothing about a local peer: a connection made on this machine counts by the
// owner of its connecting socket, and only root and the applet's own user are served. On a
// loopback bind every peer is local, and one whose owner cannot be told is refused. On any
// other bind a connection from elsewhere counts by its address, and the token decides.
struct PeerAdmission {
  std::string share;  // "user N", "address A.B.C.D", or "owner unknown"
  bool served = false;
};

bool IsLoopbackAddress(uint32_t address);  // 127.0.0.0/8, host order
PeerAdmission AdmitPeer(bool loopbackBound, uint32_t address, const PeerOwner& owner);

// Connections held per share, each share capped, so that no single peer holds every slot.
class PeerShares {
 public:
  explicit PeerShares(int perShare) : perShare_(perShare) {}
  bool HasRoom(const std::string& share) const;
  void Take(const std::string& share);
  void Give(const std::string& share);
  int Held(const std::string& share) const;

 private:
  int perShare_;
  std::map<std::string, int> held_;
};

}  // namespace qvo
