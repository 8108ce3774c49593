#pragma once
#include <cstdint>

#include "client/character_stats.hpp"
#include "client/level_table.hpp"

namespace qvo {

// Whether a read can be a character at all: a level the table covers, exp within that level,
// a name. Anything else is a read of a client between characters or of garbage.
bool IsPlausibleRead(const LevelTable& levels, const CharacterStats& read);

// Experience since the start of level 1: the maxima of the levels below, then exp. The gain
// from one read to a later one is the difference of their positions, across any number of
// levels. Only for plausible reads.
int64_t ExperiencePosition(const LevelTable& levels, int32_t level, int32_t exp);

}  // namespace qvo
