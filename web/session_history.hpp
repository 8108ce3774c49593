#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "session/session_numbers.hpp"

namespace qvo {

// One point of a session's plot, at a whole second of play time.
struct SessionSample {
  int64_t second = 0;
  int64_t expGained = 0;
  int32_t hp = 0;
  int32_t hpMax = 0;
  int32_t mp = 0;
  int32_t mpMax = 0;

  bool operator==(const SessionSample&) const = default;
};

SessionSample SampleOf(const SessionNumbers& numbers);

inline constexpr int64_t kFineSpanSeconds = 3600;  // the last hour: one sample a second
inline constexpr int64_t kCoarseStepSeconds = 60;  // before it: one a minute
// Past two days the older samples thin out further (one every 2, 4, 8 ... minutes), so a
// session of any length holds at most this many samples before its last hour.
inline constexpr size_t kMostCoarseSamples = 2880;

// The plot's samples of one session: the last hour one a second, the time before one a
// step (a minute to start with), each the last sample of its second or step. Bounded: at
// most kFineSpanSeconds + 1 + kMostCoarseSamples samples however long the session runs.
class SessionHistory {
 public:
  // A sample of a second already held is dropped: what is held never changes but by thinning.
  void Add(const SessionSample& sample);
  std::vector<SessionSample> Samples() const;
  // The samples after the given second (what a viewer that has them up to it lacks).
  std::vector<SessionSample> SamplesAfter(int64_t second) const;
  size_t Size() const { return coarse_.size() + fine_.size(); }
  int64_t CoarseStep() const { return coarseStep_; }

 private:
  void MoveToCoarse(const SessionSample& sample);
  void Thin();

  std::vector<SessionSample> coarse_;
  std::deque<SessionSample> fine_;
  int64_t coarseStep_ = kCoarseStepSeconds;
};

// The histories of every client of the pass. A session starts anew when its client's name
// changes or its play time goes back; a client gone from the pass is forgotten.
class SessionHistories {
 public:
  struct Entry {
    uint64_t serial = 0;  // which session: new for every start
    std::string name;
    int64_t playMilliseconds = 0;
    SessionHistory history;
  };

  void Update(const SessionView& sessions);
  const Entry* Of(int32_t pid) const;
  size_t ClientCount() const { return entries_.size(); }

 private:
  std::map<int32_t, Entry> entries_;
  uint64_t lastSerial_ = 0;
};

}  // namespace qvo
