#include "platform/linux/socket_owner_linux.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>

namespace qvo {
namespace {

constexpr uid_t kNobodyFallback = 65534;
constexpr uint64_t kEveryId = 4294967295u;

uid_t NobodyUid() {
  const passwd* entry = getpwnam("nobody");
  return entry ? entry->pw_uid : kNobodyFallback;
}

std::string ReadWhole(const char* path) {
  std::string text;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[16384];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  close(fd);
  return text;
}

// In a user namespace that leaves ids unmapped, every unmapped owner shows as the overflow uid.
bool NamesNoOne(const PeerOwnerRule& rule, uint32_t uid) {
  return uid == rule.overflowUser && !rule.everyIdMapped;
}

std::string RefusalOf(const PeerOwnerRule& rule, uint32_t uid, const std::string& where) {
  const std::string heldBy = where + " is held by user " + std::to_string(uid);
  if (uid != rule.overflowUser) {
    return heldBy + ", neither root, nor this user, nor the LCD daemon's user";
  }
  return heldBy +
         ", which in this user namespace (a sandbox or container) stands for any user it does "
         "not map, not only the LCD daemon's: nothing is sent. Run the applet outside the user "
         "namespace, or map the daemon's user into it";
}

}  // namespace

bool MapsEveryId(std::string_view uidMap) {
  std::istringstream lines{std::string(uidMap)};
  uint64_t inside = 0, outside = 0, count = 0, mapped = 0;
  while (lines >> inside >> outside >> count) mapped += count;
  return lines.eof() && mapped >= kEveryId;
}

bool IsWatcherOwner(const PeerOwnerRule& rule, uint32_t uid) {
  return !NamesNoOne(rule, uid) && (uid == 0 || uid == rule.ownUser);
}

bool IsTrustedPeerOwner(const PeerOwnerRule& rule, uint32_t uid) {
  return IsWatcherOwner(rule, uid) || (!NamesNoOne(rule, uid) && uid == rule.daemonUser);
}

PeerOwnerRule ThisProcessOwnerRule() {
  static const PeerOwnerRule rule = [] {
    PeerOwnerRule made;
    made.ownUser = getuid();
    made.daemonUser = NobodyUid();
    std::istringstream overflow(ReadWhole("/proc/sys/kernel/overflowuid"));
    overflow >> made.overflowUser;
    made.everyIdMapped = MapsEveryId(ReadWhole("/proc/self/uid_map"));
    return made;
  }();
  return rule;
}

// The kernel's socket diagnostics look one connection up by its four ends in its hash:
// reading /proc/net/tcp instead walks the whole hash (milliseconds whatever its length), too
// slow to pay at every connection a stranger may open. A socket that has left the established
// state is not taken: one in TIME_WAIT, for one, is reported as root's.
std::optional<uint32_t> PeerSocketOwner(uint32_t peerAddress, uint16_t peerPort,
                                        uint32_t ownAddress, uint16_t ownPort) {
  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST;
  query.request.sdiag_family = AF_INET;
  query.request.sdiag_protocol = IPPROTO_TCP;
  query.request.idiag_states = 1u << TCP_ESTABLISHED;
  query.request.id.idiag_sport = htons(peerPort);
  query.request.id.idiag_dport = htons(ownPort);
  query.request.id.idiag_src[0] = htonl(peerAddress);
  query.request.id.idiag_dst[0] = htonl(ownAddress);
  query.request.id.idiag_cookie[0] = query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  alignas(nlmsghdr) char answer[1024];
  const bool asked = send(fd, &query, sizeof query, 0) == static_cast<ssize_t>(sizeof query);
  const ssize_t got = asked ? recv(fd, answer, sizeof answer, 0) : -1;
  close(fd);
  const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
  if (got < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(inet_diag_msg))) ||
      !NLMSG_OK(reply, static_cast<unsigned>(got)) || reply->nlmsg_type != SOCK_DIAG_BY_FAMILY) {
    return std::nullopt;
  }
  const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply));
  if (found->idiag_state != TCP_ESTABLISHED) return std::nullopt;
  return found->idiag_uid;
}

// The listener's accepted socket is looked up, as a viewer's socket is: one question to the
// kernel, however many connections the machine holds.
PeerOwnerCheck CheckListeningPeer(const ConnectionEnds& ends) {
  const std::string where = "127.0.0.1:" + std::to_string(ends.peerPort);
  const auto uid = PeerSocketOwner(ends.peerAddress, ends.peerPort, ends.ownAddress, ends.ownPort);
  if (!uid) return {false, "cannot tell who listens on " + where + " (the kernel does not say)"};
  const PeerOwnerRule rule = ThisProcessOwnerRule();
  if (IsTrustedPeerOwner(rule, *uid)) return {};
  return {false, RefusalOf(rule, *uid, where)};
}

}  // namespace qvo
