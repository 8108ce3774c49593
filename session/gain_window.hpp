#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qvo {

// The experience gained over the last ten minutes, from samples of the session's total gain
// kept at most one every ten seconds: a fixed ring, so a session of any length holds the same
// few hundred bytes.
class GainWindow {
 public:
  static constexpr int64_t kSpanMs = 10 * 60 * 1000;
  static constexpr int64_t kStepMs = 10 * 1000;

  void Clear() { count_ = 0; }
  // The session's total gain at a moment; moments only grow.
  void Note(int64_t atMs, int64_t totalGained);
  // Experience an hour over the window that ends now; none before a second has passed.
  std::optional<double> PerHour(int64_t nowMs, int64_t totalGained) const;
  // What the window gained up to now.
  int64_t Gained(int64_t nowMs, int64_t totalGained) const;

 private:
  struct Sample {
    int64_t atMs;
    int64_t totalGained;
  };
  static constexpr size_t kSamples = kSpanMs / kStepMs + 1;

  const Sample* OldestWithin(int64_t nowMs) const;
  const Sample& At(size_t age) const;  // 0 = newest

  std::array<Sample, kSamples> samples_{};
  size_t newest_ = 0;
  size_t count_ = 0;
};

}  // namespace qvo
