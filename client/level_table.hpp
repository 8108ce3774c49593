#pragma once
#include <array>
#include <cstdint>

namespace qvo {

// Experience needed to complete each level: slot n for level n, slot 0 unused (0).
using LevelTable = std::array<int32_t, 101>;
inline constexpr int kMaxTableLevel = 100;

LevelTable MakeLevelTable();

// The gauge maximum for a level: 0 (no maximum) for level 0 and for levels the table does
// not cover, so a garbage level byte shows an unknown gauge instead of reading past the table.
int32_t ExperienceMaximum(const LevelTable& levels, int32_t level);

}  // namespace qvo
