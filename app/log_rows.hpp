#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "client/character_stats.hpp"

namespace qvo {

// The log's rows: one per client and second in which a value of that client changed, holding
// the values read last in that second. A client's first read gives a row; a value that
// changes and changes back within one second gives none.
class LogRows {
 public:
  // The names of the columns.
  static std::string HeaderRow();

  // A read of client pid at second (Unix seconds).
  void Record(int32_t pid, const CharacterStats& stats, int64_t second);
  // The rows of the seconds before second not taken yet, as CSV text; a second still running
  // may get more reads.
  std::string TakeRowsBefore(int64_t second);
  // Every row, the running second's too.
  std::string TakeAllRows();

 private:
  struct Client {
    std::optional<CharacterStats> logged;  // the values of its last row
    std::optional<CharacterStats> latest;  // read in `second`, not settled yet
    int64_t second = 0;
  };
  void Settle(int32_t pid, Client& client);

  std::map<int32_t, Client> clients_;
  std::string rows_;
};

}  // namespace qvo
