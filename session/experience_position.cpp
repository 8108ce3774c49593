#include "session/experience_position.hpp"

namespace qvo {

bool IsPlausibleRead(const LevelTable& levels, const CharacterStats& read) {
  if (read.name.empty()) return false;
  if (read.level < 1 || read.level > kMaxTableLevel) return false;
  return read.exp >= 0 && read.exp <= ExperienceMaximum(levels, read.level);
}

int64_t ExperiencePosition(const LevelTable& levels, int32_t level, int32_t exp) {
  int64_t below = 0;
  for (int32_t lower = 1; lower < level; ++lower) below += ExperienceMaximum(levels, lower);
  return below + exp;
}

}  // namespace qvo
