#include "platform/windows/win32.hpp"
// After win32.hpp: the IP helper's headers need the types of <windows.h> and winsock2.
#include <winsock2.h>
#include <iphlpapi.h>

#include <optional>
#include <vector>

#include "platform/peer_owner.hpp"

namespace qvo {
namespace {

constexpr int kTableAttempts = 4;  // the table may grow between asking its size and reading it

std::vector<unsigned char> TcpTableWithOwners() {
  std::vector<unsigned char> table;
  ULONG size = 0;
  for (int attempt = 0; attempt < kTableAttempts; ++attempt) {
    const DWORD result = GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE,
                                             AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    if (result == NO_ERROR) return table;
    if (result != ERROR_INSUFFICIENT_BUFFER) break;
    table.assign(size, 0);
  }
  return {};
}

uint16_t PortOf(DWORD port) { return ntohs(static_cast<u_short>(port)); }

// The process holding the established connection's connecting end.
std::optional<DWORD> ConnectingProcess(uint32_t peerAddress, uint16_t peerPort, uint32_t ownAddress,
                                       uint16_t ownPort) {
  const std::vector<unsigned char> buffer = TcpTableWithOwners();
  if (buffer.empty()) return std::nullopt;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    if (row.dwState == MIB_TCP_STATE_ESTAB && ntohl(row.dwLocalAddr) == peerAddress &&
        PortOf(row.dwLocalPort) == peerPort && ntohl(row.dwRemoteAddr) == ownAddress &&
        PortOf(row.dwRemotePort) == ownPort) {
      return row.dwOwningPid;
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

std::vector<unsigned char> ProcessUser(DWORD pid) {
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.get()) return {};
  return TokenUserOf(process.get());
}

PSID SidOf(std::vector<unsigned char>& tokenUser) {
  return reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
}

// The SID's last part: the user's number on this machine or its domain (as a uid is).
uint32_t RelativeId(PSID sid) {
  const UCHAR parts = *GetSidSubAuthorityCount(sid);
  return parts == 0 ? 0 : *GetSidSubAuthority(sid, parts - 1);
}

}  // namespace

PeerOwner LoopbackPeerOwner(uint32_t peerAddress, uint16_t peerPort, uint32_t ownAddress,
                            uint16_t ownPort) {
  const auto pid = ConnectingProcess(peerAddress, peerPort, ownAddress, ownPort);
  if (!pid) return {};
  std::vector<unsigned char> peer = ProcessUser(*pid);
  std::vector<unsigned char> own = TokenUserOf(GetCurrentProcess());
  if (peer.empty() || own.empty() || !IsValidSid(SidOf(peer))) return {};
  return {true, RelativeId(SidOf(peer)), EqualSid(SidOf(peer), SidOf(own)) != FALSE};
}

}  // namespace qvo
