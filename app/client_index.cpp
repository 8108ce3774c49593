/*
 * Keeps the index of the shown client, which counts from 1, in step with scans and soft buttons,
 * and turns it into a PID.
 */
#include "app/client_index.hpp"

#include <algorithm>

namespace qvo {

void FollowScan(ClientTable& clients) {
  if (clients.lastClientCount < clients.clientCount) {
    clients.lastClientCount = clients.clientCount;
    clients.currentClient = clients.clientCount;
  } else if (clients.lastClientCount > clients.clientCount) {
    // One step down however many clients went: from 3 clients to 1, index 3 becomes 2, above the
    // count. IsClientOfLastScan tells whether the PID in such a slot is current.
    if (clients.currentClient > 1) --clients.currentClient;
    clients.lastClientCount = clients.clientCount;
  }
}

void FollowButtons(ClientTable& clients, uint32_t buttons) {
  int32_t& current = clients.currentClient;
  if (buttons == kPreviousClientButton) {
    current = current > 1 ? current - 1 : 1;
  } else if (buttons == kNextClientButton) {
    current = current < clients.clientCount ? current + 1 : clients.clientCount;
    // With no clients the line above gives 0, which is no client's slot, so the index is held at
    // 1.
    current = std::max(current, 1);
  }
}

std::optional<int32_t> ShownClientPid(const ClientTable& clients) {
  const int32_t index = clients.currentClient;
  if (index < 1 || index > kMaxClients) return std::nullopt;
  const int32_t pid = clients.clientPids[static_cast<size_t>(index)];
  if (pid == 0) return std::nullopt;
  return pid;
}

bool IsClientOfLastScan(const ClientTable& clients, int32_t pid) {
  const std::span<const int32_t> found = ClientsOfLastScan(clients);
  return pid > 0 && std::find(found.begin(), found.end(), pid) != found.end();
}

std::span<const int32_t> ClientsOfLastScan(const ClientTable& clients) {
  // The clamp keeps the span within slots 1 to kMaxClients, whatever the count says.
  const auto count = static_cast<size_t>(std::clamp(clients.clientCount, 0, kMaxClients));
  return std::span<const int32_t>(clients.clientPids).subspan(1, count);
}

}  // namespace qvo
