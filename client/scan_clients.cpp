#include "client/scan_clients.hpp"

#include <algorithm>

#include "client/client_layout.hpp"

namespace qvo {

int32_t ClientScanner::ScanClients(ClientTable& clients) {
  processes_.ListProcessesNamed(kClientExecutable, ids_);
  std::erase_if(toldUnreadable_, [&](int32_t pid) {
    return std::find(ids_.begin(), ids_.end(), pid) == ids_.end();
  });
  int32_t count = 0;
  for (const int32_t pid : ids_) {
    if (count == kMaxClients) break;
    if (!Readable(pid)) continue;
    ++count;
    clients.clientPids[static_cast<size_t>(count)] = pid;
  }
  clients.clientCount = count;
  return count;
}

// One cheap probe a client and pass, here only: the reader learns the same from its first
// read. A process that has ended since the listing is no access problem.
bool ClientScanner::Readable(int32_t pid) {
  MemoryError error = memory_.Open(pid);
  if (error == MemoryError::kNone) error = memory_.CheckAccess();
  memory_.Close();
  if (error == MemoryError::kNone) return true;
  if (error == MemoryError::kAccessDenied && toldUnreadable_.insert(pid).second &&
      tellUnreadable_) {
    tellUnreadable_(pid);
  }
  return false;
}

}  // namespace qvo
