#include "platform/linux/socket_owner_linux.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace qvo {
namespace {

// A listener of this test's user on a free port of 127.0.0.1 (IPv4, or dual-stack IPv6 taking
// IPv4 connections), one connection to it, and that connection as the listener accepted it.
class LoopbackConnection {
 public:
  explicit LoopbackConnection(bool dualStackListener) {
    listener_ = dualStackListener ? DualStackListener() : Ipv4Listener();
    if (listener_ < 0) return;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    made_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(made_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    accepted_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  ~LoopbackConnection() {
    for (const int fd : {accepted_, made_, listener_})
      if (fd >= 0) close(fd);
  }
  // The connection as the side that made it sees it.
  std::optional<ConnectionEnds> MadeEnds() const { return EndsOfConnection(made_); }
  void CloseAccepted() {
    close(accepted_);
    accepted_ = -1;
  }

 private:
  static int Ipv4Listener() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return Listening(fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
  }
  static int DualStackListener() {
    const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int off = 0;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    return Listening(fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
  }
  static int Listening(int fd, const sockaddr* address, socklen_t length) {
    if (fd >= 0 && bind(fd, address, length) == 0 && listen(fd, 4) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
  }

  int listener_ = -1, made_ = -1, accepted_ = -1;
};

// The daemon's check asks the kernel for the listener's side of the applet's connection: the
// far end is found, an IPv4 or a dual-stack listener alike, for that connection only, and is
// gone once the listener closed it.
TEST(CheckListeningPeer, TellsTheListenersUserOfThisConnectionOnly) {
  for (const bool dualStack : {false, true}) {
    SCOPED_TRACE(dualStack ? "dual-stack listener" : "IPv4 listener");
    LoopbackConnection connection(dualStack);
    const auto ends = connection.MadeEnds();
    ASSERT_TRUE(ends);
    EXPECT_EQ(PeerSocketOwner(ends->peerAddress, ends->peerPort, ends->ownAddress, ends->ownPort),
              getuid());
    EXPECT_TRUE(CheckListeningPeer(*ends).trusted) << CheckListeningPeer(*ends).reason;
    const uint16_t otherPort = ends->ownPort == 65535 ? 1 : ends->ownPort + 1;
    EXPECT_FALSE(PeerSocketOwner(ends->peerAddress, ends->peerPort, ends->ownAddress, otherPort));
    connection.CloseAccepted();
    const PeerOwnerCheck closed = CheckListeningPeer(*ends);
    EXPECT_FALSE(closed.trusted);
    EXPECT_NE(closed.reason.find("cannot tell who listens on 127.0.0.1:"), std::string::npos)
        << closed.reason;
  }
}

TEST(PeerOwnerRule, RootThisUserAndTheDaemonsUserAreTrustedOthersNot) {
  const PeerOwnerRule rule = ThisProcessOwnerRule();
  EXPECT_TRUE(IsTrustedPeerOwner(rule, 0));
  EXPECT_TRUE(IsTrustedPeerOwner(rule, getuid()));
  EXPECT_TRUE(IsTrustedPeerOwner(rule, 65534));  // nobody on Debian
  EXPECT_FALSE(IsTrustedPeerOwner(rule, 12345));
  EXPECT_FALSE(IsTrustedPeerOwner(rule, 1000 == getuid() ? 1001 : 1000));
}

// Inside a user namespace that leaves ids unmapped, every unmapped owner shows as the
// overflow uid: a stranger's listener would look like the daemon's user.
TEST(PeerOwnerRule, TheOverflowUidIsTrustedOnlyWhereEveryIdIsMapped) {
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
TEST(PeerOwnerRule, OnlyRootAndTheOwnUserMayWatch) {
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

TEST(PeerOwnerRule, AUidMapMapsEveryIdOnlyWhenItsRangesCoverThemAll) {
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
