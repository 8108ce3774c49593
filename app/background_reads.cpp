/*
 * Decides, from a time kept per PID, which of the clients not shown are due for a read on this
 * pass.
 */
#include "app/background_reads.hpp"

#include <algorithm>

namespace qvo {

void BackgroundReads::Plan(std::span<const int32_t> clients, std::optional<int32_t> shown,
                           int64_t nowMs, std::vector<int32_t>& due) {
  due.clear();
  std::erase_if(known_, [&](const auto& entry) {
    return std::find(clients.begin(), clients.end(), entry.first) == clients.end();
  });
  for (const int32_t pid : clients) {
    const auto [entry, first] = known_.try_emplace(pid, Known{{}, nowMs});
    if (pid == shown) {
      entry->second.lastReadMs = nowMs;
    } else if (!first && nowMs - entry->second.lastReadMs >= kEveryMs) {
      // The present time is kept, not the time the read fell due, so a late pass is not caught up:
      // planned at 1030, next due at 2030.
      entry->second.lastReadMs = nowMs;
      due.push_back(pid);
    }
  }
}

}  // namespace qvo
