#include "platform/windows/win32.hpp"
// After win32.hpp: the IP helper's headers need the types of <windows.h> and winsock2.
#include <winsock2.h>
#include <iphlpapi.h>
#include <sddl.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/peer_owner.hpp"

namespace qvo {
namespace {

constexpr int kTableAttempts = 4;  // the table may grow between asking its size and reading it

// The connections with their owning process and the time each socket was made.
std::vector<unsigned char> TcpTableWithOwners() {
  std::vector<unsigned char> table;
  ULONG size = 0;
  for (int attempt = 0; attempt < kTableAttempts; ++attempt) {
    const DWORD result = GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE,
                                             AF_INET, TCP_TABLE_OWNER_MODULE_ALL, 0);
    if (result == NO_ERROR) return table;
    if (result != ERROR_INSUFFICIENT_BUFFER) break;
    table.assign(size, 0);
  }
  return {};
}

uint16_t PortOf(DWORD port) { return ntohs(static_cast<u_short>(port)); }

struct TcpEnds {
  uint32_t peerAddress;
  uint16_t peerPort;
  uint32_t ownAddress;
  uint16_t ownPort;
};

struct OwningProcess {
  DWORD pid = 0;
  ULONGLONG socketMade = 0;  // FILETIME units; 0 where the system does not tell (Wine)
};

// The process holding the established connection's connecting end.
std::optional<OwningProcess> ConnectingProcess(const TcpEnds& ends) {
  const std::vector<unsigned char> buffer = TcpTableWithOwners();
  if (buffer.empty()) return std::nullopt;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_MODULE*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_MODULE& row = table->table[i];
    if (row.dwState == MIB_TCP_STATE_ESTAB && ntohl(row.dwLocalAddr) == ends.peerAddress &&
        PortOf(row.dwLocalPort) == ends.peerPort && ntohl(row.dwRemoteAddr) == ends.ownAddress &&
        PortOf(row.dwRemotePort) == ends.ownPort) {
      return OwningProcess{row.dwOwningPid, static_cast<ULONGLONG>(row.liCreateTimestamp.QuadPart)};
    }
  }
  return std::nullopt;
}

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }

 private:
  HANDLE handle_;
};

// The user SID of a process's token, as bytes; empty when it cannot be read (another user's
// process the applet may not open, or one that has ended).
std::vector<unsigned char> TokenUserOf(HANDLE process) {
  Handle token;
  if (!OpenProcessToken(process, TOKEN_QUERY, token.out())) return {};
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> user(size);
  if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return {};
  return user;
}

PSID SidOf(std::vector<unsigned char>& tokenUser) {
  return reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
}

// The whole SID as text: its last number alone is the same for users of different domains.
std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return {};
  std::string copy(text);
  LocalFree(text);
  return copy;
}

ULONGLONG CreationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return ~0ULL;
  return static_cast<ULONGLONG>(created.dwHighDateTime) << 32 | created.dwLowDateTime;
}

// The table names the process that made the socket by its number, which a process started
// after that one ended may carry by now. Held open, a process keeps its number; it made the
// socket only if it existed when the socket was made. Where the table gives no time (Wine,
// whose table names a process holding the socket now), it must still name the process held.
bool MadeTheSocket(HANDLE process, const OwningProcess& named, const TcpEnds& ends) {
  if (named.socketMade != 0) return CreationTime(process) <= named.socketMade;
  const auto again = ConnectingProcess(ends);
  return again && again->pid == named.pid;
}

}  // namespace

PeerOwner PeerOwnerOf(uint32_t peerAddress, uint16_t peerPort, uint32_t ownAddress,
                      uint16_t ownPort) {
  const TcpEnds ends{peerAddress, peerPort, ownAddress, ownPort};
  const auto named = ConnectingProcess(ends);
  if (!named) return {};
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, named->pid));
  if (!process.get() || !MadeTheSocket(process.get(), *named, ends)) return {};
  std::vector<unsigned char> peer = TokenUserOf(process.get());
  std::vector<unsigned char> own = TokenUserOf(GetCurrentProcess());
  if (peer.empty() || own.empty() || !IsValidSid(SidOf(peer))) return {};
  const std::string user = SidText(SidOf(peer));
  if (user.empty()) return {};
  return {true, user, EqualSid(SidOf(peer), SidOf(own)) != FALSE};
}

}  // namespace qvo
