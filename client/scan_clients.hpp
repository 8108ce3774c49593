#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "client/client_table.hpp"
#include "platform/process_list.hpp"
#include "platform/process_memory.hpp"

namespace qvo {

// Finds the running clients: every process whose executable is named exactly
// "qvo_client.exe", in listing order, into slots 1..count. Slots above the count keep their
// old PIDs; matches beyond the table's 100 slots are left out.
//
// A name is no proof: a process named like the client whose memory this program may not read
// (another user's, say) is no client, and the user is told once which process it is, while
// it stays listed.
class ClientScanner {
 public:
  using UnreadableTeller = std::function<void(int32_t pid)>;

  ClientScanner(ProcessList& processes, ProcessMemory& memory, UnreadableTeller tellUnreadable = {})
      : processes_(processes), memory_(memory), tellUnreadable_(std::move(tellUnreadable)) {}
  int32_t ScanClients(ClientTable& clients);

 private:
  bool Readable(int32_t pid);

  ProcessList& processes_;
  ProcessMemory& memory_;
  UnreadableTeller tellUnreadable_;
  std::vector<int32_t> ids_;
  std::set<int32_t> toldUnreadable_;
};

}  // namespace qvo
