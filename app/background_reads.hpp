#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "client/character_stats.hpp"

namespace qvo {

// The clients that are not shown are read once a second, each into values of its own, so that
// their sessions go on. A client first seen is read a second later; one that was shown goes
// on a second after its last read.
class BackgroundReads {
 public:
  static constexpr int64_t kEveryMs = 1000;

  // Forgets clients the scan did not find; due gets those to read now.
  void Plan(std::span<const int32_t> clients, std::optional<int32_t> shown, int64_t nowMs,
            std::vector<int32_t>& due);
  CharacterStats& ValuesOf(int32_t pid) { return known_[pid].values; }

 private:
  struct Known {
    CharacterStats values;
    int64_t lastReadMs = 0;
  };
  std::map<int32_t, Known> known_;
};

}  // namespace qvo
