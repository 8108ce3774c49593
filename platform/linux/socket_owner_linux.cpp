#include "platform/linux/socket_owner_linux.hpp"

#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace qvo {
namespace {

constexpr char kEstablished[] = "01";
constexpr uid_t kNobodyFallback = 65534;

// The tables print each 32-bit word of an address as the number its bytes make in memory.
std::string HexWord(uint32_t inMemory) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", inMemory);
  return text;
}

bool IsLoopbackAddress(std::string_view address) {
  static const std::string v4 = HexWord(htonl(INADDR_LOOPBACK));
  static const std::string v4Mapped =
      HexWord(0) + HexWord(0) + HexWord(htonl(0xFFFF)) + HexWord(htonl(INADDR_LOOPBACK));
  return address == v4 || address == v4Mapped;
}

// "ADDRESS:PORT" with the port in hexadecimal.
bool IsLoopbackEndpoint(std::string_view endpoint, uint16_t port) {
  const size_t colon = endpoint.find(':');
  if (colon == std::string_view::npos) return false;
  char portText[5];
  std::snprintf(portText, sizeof portText, "%04X", port);
  return endpoint.substr(colon + 1) == portText && IsLoopbackAddress(endpoint.substr(0, colon));
}

uid_t NobodyUid() {
  const passwd* entry = getpwnam("nobody");
  return entry ? entry->pw_uid : kNobodyFallback;
}

std::string ReadWhole(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Columns: sl, local_address, rem_address, st, tx:rx queues, tr:when, retrnsmt, uid, ...
std::vector<uint32_t> PeerSocketOwners(std::string_view table, uint16_t ownPort,
                                       uint16_t peerPort) {
  std::vector<uint32_t> owners;
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    unsigned long uid = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) {
      continue;
    }
    if (state == kEstablished && IsLoopbackEndpoint(local, peerPort) &&
        IsLoopbackEndpoint(remote, ownPort)) {
      owners.push_back(static_cast<uint32_t>(uid));
    }
  }
  return owners;
}

bool IsTrustedPeerOwner(uint32_t uid) {
  return uid == 0 || uid == getuid() || uid == geteuid() || uid == NobodyUid();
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
  for (const uint32_t uid : owners) {
    if (!IsTrustedPeerOwner(uid)) {
      return {false, "127.0.0.1:" + port + " is held by user " + std::to_string(uid) +
                         ", neither root, nor this user, nor the LCD daemon's user"};
    }
  }
  return {};
}

}  // namespace qvo
