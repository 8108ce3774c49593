#include "web/peer_shares.hpp"

namespace qvo {
namespace {

std::string Dotted(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

}  // namespace

bool IsLoopbackAddress(uint32_t address) { return (address >> 24) == 127; }

PeerAdmission AdmitPeer(bool loopbackBound, uint32_t address, const PeerOwner& owner) {
  if (owner.known) return {"user " + owner.user, owner.mayWatch};
  if (loopbackBound || IsLoopbackAddress(address)) return {"owner unknown", false};
  return {"address " + Dotted(address), true};
}

bool PeerShares::HasRoom(const std::string& share) const { return Held(share) < perShare_; }

void PeerShares::Take(const std::string& share) { ++held_[share]; }

void PeerShares::Give(const std::string& share) {
  const auto found = held_.find(share);
  if (found == held_.end()) return;
  if (--found->second <= 0) held_.erase(found);
}

int PeerShares::Held(const std::string& share) const {
  const auto found = held_.find(share);
  return found == held_.end() ? 0 : found->second;
}

}  // namespace qvo
