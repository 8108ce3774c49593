/*
 * Builds a plot of play time for each client, bounded in size. SessionHistories::Update finds or
 * restarts the entry of a pid and hands its history one sample. Samples that leave the last hour
 * go from fine_ through MoveToCoarse into coarse_, which Thin shrinks once it is over its limit.
 * Both containers stay sorted by second, with the coarse samples older than the fine ones, so
 * reading coarse_ first gives the plot in order.
 */
#include "web/session_history.hpp"

#include <algorithm>
#include <iterator>
#include <set>

namespace qvo {

SessionSample SampleOf(const SessionNumbers& numbers) {
  return {numbers.playMilliseconds / 1000,
          numbers.expGained,
          numbers.hp,
          numbers.hpMax,
          numbers.mp,
          numbers.mpMax};
}

void SessionHistory::Add(const SessionSample& sample) {
  // This strict rise in seconds is what lets the coarse steps compare with the last element only.
  if (!fine_.empty() && sample.second <= fine_.back().second) return;
  fine_.push_back(sample);
  // The sample just pushed never meets the condition, so the deque cannot run empty. Second 3600
  // moves second 0 out and leaves 1 to 3600.
  while (fine_.front().second <= sample.second - kFineSpanSeconds) {
    MoveToCoarse(fine_.front());
    fine_.pop_front();
  }
}

// The later sample of the same step replaces the earlier one.
void SessionHistory::MoveToCoarse(const SessionSample& sample) {
  // Integer division numbers the steps: with a step of 60, seconds 60 to 119 all give 1, so 119
  // ends up standing for that minute.
  if (!coarse_.empty() && coarse_.back().second / coarseStep_ == sample.second / coarseStep_) {
    coarse_.back() = sample;
    return;
  }
  // Room for all at once: the vector never grows past it by doubling.
  if (coarse_.capacity() == 0) coarse_.reserve(kMostCoarseSamples + 1);
  coarse_.push_back(sample);
  if (coarse_.size() > kMostCoarseSamples) Thin();
}

// Doubles the step and keeps the last sample of each new step.
void SessionHistory::Thin() {
  coarseStep_ *= 2;
  std::vector<SessionSample> kept;
  kept.reserve(kMostCoarseSamples + 1);
  for (const SessionSample& sample : coarse_) {
    // When the step grows from 60 to 120, samples at 59 and 119 both give 0 and only 119 stays.
    if (!kept.empty() && kept.back().second / coarseStep_ == sample.second / coarseStep_) {
      kept.back() = sample;
    } else {
      kept.push_back(sample);
    }
  }
  coarse_ = std::move(kept);
}

std::vector<SessionSample> SessionHistory::Samples() const {
  std::vector<SessionSample> all(coarse_);
  all.insert(all.end(), fine_.begin(), fine_.end());
  return all;
}

std::vector<SessionSample> SessionHistory::SamplesAfter(int64_t second) const {
  std::vector<SessionSample> after;
  const auto later = [second](const SessionSample& s) { return s.second > second; };
  std::copy_if(coarse_.begin(), coarse_.end(), std::back_inserter(after), later);
  std::copy_if(fine_.begin(), fine_.end(), std::back_inserter(after), later);
  return after;
}

void SessionHistories::Update(const SessionView& sessions) {
  std::set<int32_t> present;
  for (const SessionNumbers& numbers : sessions.clients) {
    present.insert(numbers.pid);
    auto [at, added] = entries_.try_emplace(numbers.pid);
    Entry& entry = at->second;
    if (added || entry.name != numbers.name || numbers.playMilliseconds < entry.playMilliseconds) {
      // Serials start at 1, which leaves 0 free to mean no session.
      entry = Entry{++lastSerial_, numbers.name, 0, {}};
    }
    entry.playMilliseconds = numbers.playMilliseconds;
    entry.history.Add(SampleOf(numbers));
  }
  std::erase_if(entries_, [&](const auto& item) { return !present.contains(item.first); });
}

const SessionHistories::Entry* SessionHistories::Of(int32_t pid) const {
  const auto at = entries_.find(pid);
  return at == entries_.end() ? nullptr : &at->second;
}

}  // namespace qvo
