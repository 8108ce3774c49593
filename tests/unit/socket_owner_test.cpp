#include "platform/linux/socket_owner_linux.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qvo {
namespace {

// Taken from a machine where user 12345 listened on 15550 and root connected from port 60194
// (0xEB22); the far end of that connection is the second line, owned by the listener's user.
const std::string kTcpTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:3CBE 00000000:0000 0A 00000000:00000001 00:00000000 00000000 12345        0 42482 2 0 100 0 0 10 0\n"
    "   1: 0100007F:3CBE 0100007F:EB22 01 00000000:00000000 00:00000000 00000000 12345        0 0 1 0 20 0 0 10 -1\n"
    "   2: 0100007F:EB22 0100007F:3CBE 01 00000000:00000000 00:00000000 00000000     0        0 42493 2 0 20 0 0 10 -1\n";

// A dual-stack listener of user 0 takes an IPv4 connection as an IPv4-mapped IPv6 one.
const std::string kTcp6Table =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0000000000000000FFFF00000100007F:3CBE 0000000000000000FFFF00000100007F:EB22 01 00000000:00000000 00:00000000 00000000     0        0 0 1 0 20 0 0 10 -1\n";

struct OwnerCase {
  const char* name;
  const std::string& table;
  uint16_t ownPort;
  uint16_t peerPort;
  std::vector<uint32_t> owners;
};

TEST(PeerSocketOwners, FindsTheFarEndOfTheConnectionOnly) {
  const std::string otherAddress =
      "header\n   0: 0200007F:3CBE 0100007F:EB22 01 0:0 0:0 0 777 0 0\n";
  const std::string listening = "header\n   0: 0100007F:3CBE 0100007F:EB22 0A 0:0 0:0 0 777 0 0\n";
  const std::string cut = "header\n   0: 0100007F:3CBE 0100007F:EB22 01 0:0\n";
  const OwnerCase cases[] = {
      {"the listener's user, not the connecting end", kTcpTable, 60194, 15550, {12345}},
      {"IPv4-mapped entry of tcp6", kTcp6Table, 60194, 15550, {0}},
      {"another connection's port", kTcpTable, 60195, 15550, {}},
      {"another service's port", kTcpTable, 60194, 15551, {}},
      {"not a loopback address", otherAddress, 60194, 15550, {}},
      {"not an established connection", listening, 60194, 15550, {}},
      {"a cut line", cut, 60194, 15550, {}},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PeerSocketOwners(c.table, c.ownPort, c.peerPort), c.owners);
  }
}

TEST(PeerSocketOwners, RootThisUserAndTheDaemonsUserAreTrustedOthersNot) {
  EXPECT_TRUE(IsTrustedPeerOwner(0));
  EXPECT_TRUE(IsTrustedPeerOwner(getuid()));
  EXPECT_TRUE(IsTrustedPeerOwner(65534));  // nobody on Debian
  EXPECT_FALSE(IsTrustedPeerOwner(12345));
  EXPECT_FALSE(IsTrustedPeerOwner(1000 == getuid() ? 1001 : 1000));
}

// Inside a user namespace that leaves ids unmapped, every unmapped owner shows as the
// overflow uid: a stranger's listener would look like the daemon's user.
TEST(PeerSocketOwners, TheOverflowUidIsTrustedOnlyWhereEveryIdIsMapped) {
  const PeerOwnerRule initial{1000, 65534, 65534, true};
  const PeerOwnerRule sandboxed{1000, 65534, 65534, false};
  const PeerOwnerRule ownUserIsOverflow{65534, 65534, 65534, false};
  const PeerOwnerRule otherNobody{1000, 65533, 65534, false};
  const struct {
    const char* name;
    const PeerOwnerRule& rule;
    uint32_t uid;
    bool trusted;
  } cases[] = {
      {"nobody, every id mapped", initial, 65534, true},
      {"root, every id mapped", initial, 0, true},
      {"own user, every id mapped", initial, 1000, true},
      {"a stranger, every id mapped", initial, 12345, false},
      {"overflow uid in a namespace", sandboxed, 65534, false},
      {"root in a namespace", sandboxed, 0, true},
      {"own user in a namespace", sandboxed, 1000, true},
      {"a mapped stranger in a namespace", sandboxed, 12345, false},
      {"own user unmapped itself", ownUserIsOverflow, 65534, false},
      {"nobody of another number in a namespace", otherNobody, 65533, true},
      {"overflow uid beside another nobody", otherNobody, 65534, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTrustedPeerOwner(c.rule, c.uid), c.trusted) << c.name;
}

// The web view is watched by root and the applet's own user only: the daemon's user is no
// watcher, and where ids are unmapped the overflow uid names no one, the own user's included.
TEST(PeerSocketOwners, OnlyRootAndTheOwnUserMayWatch) {
  const PeerOwnerRule initial{1000, 65534, 65534, true};
  const PeerOwnerRule sandboxed{1000, 65534, 65534, false};
  const PeerOwnerRule unmappedSelf{65534, 65534, 65534, false};
  const struct {
    const PeerOwnerRule& rule;
    uint32_t uid;
    bool watches;
  } cases[] = {{initial, 0, true},        {initial, 1000, true},       {initial, 65534, false},
               {initial, 1001, false},    {sandboxed, 0, true},        {sandboxed, 1000, true},
               {sandboxed, 65534, false}, {unmappedSelf, 65534, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsWatcherOwner(c.rule, c.uid), c.watches)
        << "own " << c.rule.ownUser << ", every id mapped " << c.rule.everyIdMapped << ", uid "
        << c.uid;
  }
}

TEST(PeerSocketOwners, AUidMapMapsEveryIdOnlyWhenItsRangesCoverThemAll) {
  const struct {
    const char* map;
    bool every;
  } cases[] = {
      {"         0          0 4294967295\n", true},
      {"         0          0          1\n", false},  // --map-root-user
      {"         0       1000          1\n         1     100000      65536\n", false},
      {"0 0 2147483648\n2147483648 2147483648 2147483647\n", true},
      {"", false},  // unreadable
      {"0 0 4294967295 junk\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MapsEveryId(c.map), c.every) << c.map;
}

}  // namespace
}  // namespace qvo
