#include "session/gain_window.hpp"

namespace qvo {

void GainWindow::Note(int64_t atMs, int64_t totalGained) {
  if (count_ > 0 && atMs - At(0).atMs < kStepMs) return;
  newest_ = count_ == 0 ? 0 : (newest_ + 1) % kSamples;
  if (count_ < kSamples) ++count_;
  samples_[newest_] = {atMs, totalGained};
}

const GainWindow::Sample& GainWindow::At(size_t age) const {
  return samples_[(newest_ + kSamples - age) % kSamples];
}

// The oldest sample not older than the span: the window's start. Samples are in time order,
// so the search from the oldest ends at once but after a pause in the reads.
const GainWindow::Sample* GainWindow::OldestWithin(int64_t nowMs) const {
  for (size_t age = count_; age-- > 0;) {
    if (nowMs - At(age).atMs <= kSpanMs) return &At(age);
  }
  return nullptr;
}

int64_t GainWindow::Gained(int64_t nowMs, int64_t totalGained) const {
  const Sample* start = OldestWithin(nowMs);
  return start ? totalGained - start->totalGained : 0;
}

std::optional<double> GainWindow::PerHour(int64_t nowMs, int64_t totalGained) const {
  const Sample* start = OldestWithin(nowMs);
  if (!start || nowMs - start->atMs < 1000) return std::nullopt;
  const double hours = static_cast<double>(nowMs - start->atMs) / 3'600'000.0;
  return static_cast<double>(totalGained - start->totalGained) / hours;
}

}  // namespace qvo
