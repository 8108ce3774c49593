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

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

namespace qvo {
namespace {

constexpr char kEstablished[] = "01";
constexpr uid_t kNobodyFallback = 65534;
constexpr uint64_t kEveryId = 4294967295u;

// The tables print each 32-bit word of an address as the number its bytes make in memory.
std::string HexWord(uint32_t inMemory) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", inMemory);
  return text;
}

// "ADDRESS:PORT" as the tables print an IPv4 address (host order): plain in tcp, IPv4-mapped
// in tcp6.
struct EndpointTexts {
  std::string v4, mapped;
};

EndpointTexts EndpointOf(uint32_t address, uint16_t port) {
  char portText[6];
  std::snprintf(portText, sizeof portText, ":%04X", port);
  const std::string v4 = HexWord(htonl(address));
  return {v4 + portText, HexWord(0) + HexWord(0) + HexWord(htonl(0xFFFF)) + v4 + portText};
}

bool Is(std::string_view endpoint, const EndpointTexts& texts) {
  return endpoint == texts.v4 || endpoint == texts.mapped;
}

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

// One line of a socket table. Columns: sl, local_address, rem_address, st, tx:rx queues,
// tr:when, retrnsmt, uid, ... Views into the table's text; nothing when the line is cut.
struct SocketEntry {
  std::string_view local, remote, state;
  uint32_t uid = 0;
};

std::optional<SocketEntry> ParseLine(std::string_view line) {
  std::string_view fields[8];
  size_t at = 0;
  for (std::string_view& field : fields) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t end = std::min(line.find(' ', at), line.size());
    field = line.substr(at, end - at);
    at = end;
  }
  SocketEntry entry{fields[1], fields[2], fields[3]};
  const auto [stop, error] =
      std::from_chars(fields[7].data(), fields[7].data() + fields[7].size(), entry.uid);
  if (error != std::errc{} || stop != fields[7].data() + fields[7].size()) return std::nullopt;
  return entry;
}

// Calls visit with each entry of a table, the heading left out. The tables of a busy server
// hold hundreds of lines and are read at each connection: no copies.
template <typename Visit>
void ForEachSocket(std::string_view table, Visit&& visit) {
  size_t start = table.find('\n');
  while (start != std::string_view::npos && start + 1 < table.size()) {
    const size_t end = std::min(table.find('\n', start + 1), table.size());
    if (const auto entry = ParseLine(table.substr(start + 1, end - start - 1))) visit(*entry);
    start = end < table.size() ? end : std::string_view::npos;
  }
}

}  // namespace

std::vector<uint32_t> PeerSocketOwners(std::string_view table, uint16_t ownPort,
                                       uint16_t peerPort) {
  const EndpointTexts far = EndpointOf(INADDR_LOOPBACK, peerPort);
  const EndpointTexts own = EndpointOf(INADDR_LOOPBACK, ownPort);
  std::vector<uint32_t> owners;
  ForEachSocket(table, [&](const SocketEntry& entry) {
    if (entry.state == kEstablished && Is(entry.local, far) && Is(entry.remote, own)) {
      owners.push_back(entry.uid);
    }
  });
  return owners;
}

bool MapsEveryId(std::string_view uidMap) {
  std::istringstream lines{std::string(uidMap)};
  uint64_t inside = 0, outside = 0, count = 0, mapped = 0;
  while (lines >> inside >> outside >> count) mapped += count;
  return lines.eof() && mapped >= kEveryId;
}

bool IsTrustedPeerOwner(const PeerOwnerRule& rule, uint32_t uid) {
  if (uid == rule.overflowUser && !rule.everyIdMapped) return false;
  return uid == 0 || uid == rule.ownUser || uid == rule.daemonUser;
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

bool IsTrustedPeerOwner(uint32_t uid) { return IsTrustedPeerOwner(ThisProcessOwnerRule(), uid); }

// The kernel's socket diagnostics look one connection up by its four ends in its hash:
// reading /proc/net/tcp instead walks the whole hash (milliseconds whatever its length), too
// slow to pay at every connection a stranger may open. A socket that has left the established
// state is not taken: one in TIME_WAIT, for one, is reported as root's.
std::optional<uint32_t> ConnectingSocketOwner(uint32_t peerAddress, uint16_t peerPort,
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

bool IsWatcherOwner(const PeerOwnerRule& rule, uint32_t uid) {
  if (uid == rule.overflowUser && !rule.everyIdMapped) return false;
  return uid == 0 || uid == rule.ownUser;
}

PeerOwnerCheck CheckLoopbackPeer(uint16_t ownPort, uint16_t peerPort) {
  std::vector<uint32_t> owners = PeerSocketOwners(ReadWhole("/proc/net/tcp"), ownPort, peerPort);
  const std::vector<uint32_t> owners6 =
      PeerSocketOwners(ReadWhole("/proc/net/tcp6"), ownPort, peerPort);
  owners.insert(owners.end(), owners6.begin(), owners6.end());
  const std::string port = std::to_string(peerPort);
  if (owners.empty()) {
    return {false, "cannot tell who listens on 127.0.0.1:" + port + " (no entry in /proc/net/tcp)"};
  }
  const PeerOwnerRule rule = ThisProcessOwnerRule();
  for (const uint32_t uid : owners) {
    if (IsTrustedPeerOwner(rule, uid)) continue;
    if (uid == rule.overflowUser) {
      return {false, "127.0.0.1:" + port + " is held by user " + std::to_string(uid) +
                         ", which in this user namespace (a sandbox or container) stands for "
                         "any user it does not map, not only the LCD daemon's: nothing is "
                         "sent. Run the applet outside the user namespace, or map the "
                         "daemon's user into it"};
    }
    return {false, "127.0.0.1:" + port + " is held by user " + std::to_string(uid) +
                       ", neither root, nor this user, nor the LCD daemon's user"};
  }
  return {};
}

}  // namespace qvo
