/*
 * Boils many reads down to few rows. Each client holds one pending read; Settle compares it with
 * the client's last row and adds text to rows_ only if they differ, and the Take methods hand that
 * text out once.
 */
#include "app/log_rows.hpp"

#include <utility>
#include <vector>

#include "app/csv_row.hpp"
#include "app/log_time_texts.hpp"
#include "session/cp1252_to_utf8.hpp"

namespace qvo {
namespace {

// The values are matched to the names in HeaderRow by position alone, so both lists must change
// together.
std::string RowOf(int64_t second, int32_t pid, const CharacterStats& stats) {
  return CsvRow({IsoUtcTime(second), std::to_string(pid), Cp1252ToUtf8(stats.name),
                 std::to_string(stats.level), std::to_string(stats.exp), std::to_string(stats.hp),
                 std::to_string(stats.hpMax), std::to_string(stats.mp), std::to_string(stats.mpMax),
                 std::to_string(stats.skillPoints), std::to_string(stats.strength),
                 std::to_string(stats.intelligence)});
}

}  // namespace

std::string LogRows::HeaderRow() {
  return CsvRow({"time_utc", "pid", "name", "level", "exp", "hp", "hp_max", "mp", "mp_max",
                 "skill_points", "strength", "intelligence"});
}

void LogRows::Record(int32_t pid, const CharacterStats& stats, int64_t second) {
  Client& client = clients_[pid];
  // A read in another second settles the pending one first, or its row would be overwritten below.
  if (client.latest && client.second != second) Settle(pid, client);
  client.latest = stats;
  client.second = second;
}

std::string LogRows::TakeRowsBefore(int64_t second) {
  for (auto& [pid, client] : clients_) {
    if (client.latest && client.second < second) Settle(pid, client);
  }
  return std::exchange(rows_, {});
}

std::string LogRows::TakeAllRows() {
  for (auto& [pid, client] : clients_) {
    if (client.latest) Settle(pid, client);
  }
  return std::exchange(rows_, {});
}

void LogRows::Settle(int32_t pid, Client& client) {
  // Before a client's first row logged is empty, which differs from any values read.
  if (client.logged != client.latest) rows_ += RowOf(client.second, pid, *client.latest);
  client.logged = std::move(client.latest);
  // A moved-from optional still holds a value, so without the reset the same read would be settled
  // again.
  client.latest.reset();
}

}  // namespace qvo
