/*
 * Turns the uid found for a peer's socket into text and a verdict by ThisProcessOwnerRule, or
 * returns a default PeerOwner when none is found.
 */
#include "platform/linux/socket_owner_linux.hpp"
#include "platform/peer_owner.hpp"

namespace qvo {

PeerOwner PeerOwnerOf(uint32_t peerAddress, uint16_t peerPort, uint32_t ownAddress,
                      uint16_t ownPort) {
  const auto uid = PeerSocketOwner(peerAddress, peerPort, ownAddress, ownPort);
  if (!uid) return {};
  return {true, std::to_string(*uid), IsWatcherOwner(ThisProcessOwnerRule(), *uid)};
}

}  // namespace qvo
