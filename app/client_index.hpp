#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "client/client_table.hpp"

namespace qvo {

inline constexpr uint32_t kPreviousClientButton = 1;
inline constexpr uint32_t kNextClientButton = 2;

// After a scan that found clients: a rising count shows the last client found, a falling
// count moves the index down by one (not clamped).
void FollowScan(ClientTable& clients);

// After the soft buttons were read: button 1 alone steps to the previous client, button 2
// alone to the next; any other word, several buttons together included, changes nothing.
void FollowButtons(ClientTable& clients, uint32_t buttons);

// The PID in the shown client's slot; none when the index is off the table or the slot is
// empty.
std::optional<int32_t> ShownClientPid(const ClientTable& clients);

// Whether pid is one of the clients the last scan found (slots 1..count). A slot above the
// count holds a PID of an earlier scan, which may by now belong to any process.
bool IsClientOfLastScan(const ClientTable& clients, int32_t pid);

// The PIDs the last scan found, slots 1..count in order.
std::span<const int32_t> ClientsOfLastScan(const ClientTable& clients);

}  // namespace qvo
