#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvo {

// What a character's session brought so far: the plain value the pages, the displays and the
// log may see. A session runs from the first plausible read of a character until its client
// ends or another character is read on it.
struct SessionNumbers {
  int32_t pid = 0;
  std::string name;  // Windows-1252, as the client holds it
  int32_t level = 0;
  int32_t exp = 0;
  int32_t hp = 0;
  int32_t hpMax = 0;
  int32_t mp = 0;
  int32_t mpMax = 0;
  int64_t playMilliseconds = 0;  // monotonic: a suspend does not count
  int64_t expGained = 0;
  int64_t expLost = 0;  // a death's penalty; never a negative gain
  int32_t levelsGained = 0;
  std::optional<double> expPerHourRecent;     // over the last 10 minutes
  std::optional<double> expPerHourSession;    // over the whole session
  std::optional<int64_t> secondsToNextLevel;  // at the recent rate; none while nothing was gained

  bool operator==(const SessionNumbers&) const = default;
};

// The sessions of one pass: every client with a session, and which of them is shown.
struct SessionView {
  std::vector<SessionNumbers> clients;
  std::optional<size_t> shown;  // index into clients

  bool operator==(const SessionView&) const = default;
};

}  // namespace qvo
