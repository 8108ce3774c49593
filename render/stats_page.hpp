#pragma once
#include <cstdint>
#include <string>

#include "client/character_stats.hpp"
#include "platform/clock.hpp"
#include "render/gauge.hpp"
#include "render/graphics.hpp"

namespace qvo {

// What the stats page shows.
struct StatsPageInputs {
  const CharacterStats& stats;
  int32_t currentClient;
  const LevelTable& levels;
  FontHandle pageFont;
  LocalTime time;  // the local time in the title row
};

// "hh:mm:ss", two digits each.
std::string ClockText(const LocalTime& time);

void DrawStatsPage(Graphics& graphics, CanvasHandle canvas, const StatsPageInputs& inputs);

}  // namespace qvo
