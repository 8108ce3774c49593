#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "platform/peer_owner.hpp"

namespace qvo {

// How a connection to the view is counted and whether it may be served at all. On loopback
// every local user may connect from any 127.x.y.z address, so an address says nothing: the
// owner of the connecting socket counts, and only root and the applet's own user are served.
// Elsewhere the address counts, and the token decides.
struct PeerAdmission {
  std::string share;  // "user N", "address A.B.C.D", or "owner unknown"
  bool served = false;
};

bool IsLoopbackAddress(uint32_t address);  // 127.0.0.0/8, host order
PeerAdmission AdmitPeer(uint32_t address, const PeerOwner& owner);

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
