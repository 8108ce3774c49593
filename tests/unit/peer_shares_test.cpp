// Who a connection to the web view counts as, and the shares of the connection limit.
#include "web/peer_shares.hpp"

#include <gtest/gtest.h>

namespace qvo {
namespace {

constexpr uint32_t Ipv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return a << 24 | b << 16 | c << 8 | d;
}

// A connection made on this machine counts by the owner of its connecting socket, whatever
// its address, and only a watcher's is served. On a loopback bind every peer is local: one
// whose owner cannot be told is refused. Elsewhere a peer from another machine (no owner
// here) counts by its address, and the token decides.
TEST(PeerAdmission, LocalPeersCountByOwnerWhateverTheirAddressOthersByAddress) {
  const PeerOwner watcher{true, "1000", true};
  const PeerOwner stranger{true, "1001", false};
  const PeerOwner windowsUser{true, "S-1-5-21-1-2-3-1001", false};
  const PeerOwner unknown{};
  constexpr bool kLoopback = true, kAnyAddress = false;
  const struct {
    const char* name;
    bool loopbackBound;
    uint32_t address;
    PeerOwner owner;
    const char* share;
    bool served;
  } cases[] = {
      {"the user from 127.0.0.1", kLoopback, Ipv4(127, 0, 0, 1), watcher, "user 1000", true},
      {"the user from 127.8.9.10", kLoopback, Ipv4(127, 8, 9, 10), watcher, "user 1000", true},
      {"the user from this machine's 192.0.2.2", kLoopback, Ipv4(192, 0, 2, 2), watcher,
       "user 1000", true},
      {"a stranger from 127.0.0.1", kLoopback, Ipv4(127, 0, 0, 1), stranger, "user 1001", false},
      {"a stranger from 127.0.0.2", kLoopback, Ipv4(127, 0, 0, 2), stranger, "user 1001", false},
      {"a stranger from this machine's 192.0.2.2", kLoopback, Ipv4(192, 0, 2, 2), stranger,
       "user 1001", false},
      {"a Windows user, by the whole SID", kLoopback, Ipv4(127, 0, 0, 1), windowsUser,
       "user S-1-5-21-1-2-3-1001", false},
      {"an owner not found", kLoopback, Ipv4(127, 0, 0, 1), unknown, "owner unknown", false},
      {"an owner not found from 192.0.2.2", kLoopback, Ipv4(192, 0, 2, 2), unknown, "owner unknown",
       false},
      {"a stranger from 10.0.0.7 on any address", kAnyAddress, Ipv4(10, 0, 0, 7), stranger,
       "user 1001", false},
      {"an owner not found from 127.0.0.1 on any address", kAnyAddress, Ipv4(127, 0, 0, 1), unknown,
       "owner unknown", false},
      {"a phone", kAnyAddress, Ipv4(192, 168, 1, 20), unknown, "address 192.168.1.20", true},
      {"just above loopback", kAnyAddress, Ipv4(128, 0, 0, 1), unknown, "address 128.0.0.1", true},
      {"just below loopback", kAnyAddress, Ipv4(126, 255, 255, 255), unknown,
       "address 126.255.255.255", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PeerAdmission admission = AdmitPeer(c.loopbackBound, c.address, c.owner);
    EXPECT_EQ(admission.share, c.share);
    EXPECT_EQ(admission.served, c.served);
  }
}

TEST(PeerShares, EachShareIsCappedOnItsOwnAndAPlaceGivenBackIsFree) {
  PeerShares shares(3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(shares.HasRoom("user 1001"));
    shares.Take("user 1001");
  }
  EXPECT_FALSE(shares.HasRoom("user 1001"));
  EXPECT_TRUE(shares.HasRoom("user 1000")) << "another peer's share is untouched";
  shares.Give("user 1001");
  EXPECT_TRUE(shares.HasRoom("user 1001"));
  EXPECT_EQ(shares.Held("user 1001"), 2);
  shares.Give("address 10.0.0.7");  // never taken: nothing changes
  EXPECT_EQ(shares.Held("address 10.0.0.7"), 0);
  EXPECT_EQ(shares.Held("user 1001"), 2);
}

}  // namespace
}  // namespace qvo
