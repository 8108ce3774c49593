#pragma once
#include <cstdint>
#include <string>

#include "client/character_stats.hpp"
#include "client/level_table.hpp"
#include "platform/clock.hpp"
#include "render/graphics.hpp"

namespace qvo {

// Everything the stats page shows, held by value: two equal inputs draw the same page.
struct StatsPageInputs {
  CharacterStats stats;
  int32_t currentClient = 0;
  LevelTable levels{};
  FontHandle pageFont = kNoFont;
  LocalTime time;  // the local time in the title row
  friend bool operator==(const StatsPageInputs&, const StatsPageInputs&) = default;
};

// "hh:mm:ss", two digits each.
std::string ClockText(const LocalTime& time);

// The frame, the name and the clock of a client's page, the clock's divider reaching down
// dividerLength pixels.
void DrawPageTitle(Graphics& graphics, const std::string& name, const LocalTime& time,
                   int dividerLength);

void DrawStatsPage(Graphics& graphics, CanvasHandle canvas, const StatsPageInputs& inputs);

}  // namespace qvo
