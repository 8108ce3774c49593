#include "pages/stats_page.hpp"

#include <cstdio>

#include "pages/gauge.hpp"

namespace qvo {
namespace {

// The left column hangs off one origin: labels left of it, gauges at it.
constexpr int kOrigin = 10;
constexpr int kPercentX = kOrigin + 52;

struct Gauge {
  int32_t value;
  int32_t maximum;
  int frameY;
};

void DrawCentred(Graphics& graphics, int centreX, int y, const std::string& text) {
  graphics.DrawText(centreX - graphics.TextWidth(text) / 2, y, text);
}

void DrawGauge(Graphics& graphics, const Gauge& gauge) {
  graphics.FillBox(kOrigin, gauge.frameY, 52, 6);
  graphics.FillBox(kOrigin + 1, gauge.frameY + 1, 50, 4, kWhite);
  graphics.FillBox(kOrigin + 1, gauge.frameY + 1, GaugeBarLength(gauge.value, gauge.maximum), 4,
                   kBlack);
}

void DrawGauges(Graphics& graphics, const StatsPageInputs& inputs) {
  const CharacterStats& stats = inputs.stats;
  const int32_t expMaximum = ExperienceMaximum(inputs.levels, stats.level);
  graphics.DrawText(kOrigin - 8, 10, "H");
  graphics.DrawText(kPercentX, 10, FormatPercent(stats.hp, stats.hpMax));
  graphics.DrawText(kOrigin - 10, 18, "M");
  graphics.DrawText(kPercentX, 18, FormatPercent(stats.mp, stats.mpMax));
  graphics.DrawText(kOrigin - 9, 26, "X");
  graphics.DrawText(kPercentX, 26, FormatPercent(stats.exp, expMaximum));
  graphics.DrawText(kOrigin - 9, 34, "Skill.: " + std::to_string(stats.skillPoints));
  DrawGauge(graphics, {stats.hp, stats.hpMax, 12});
  DrawGauge(graphics, {stats.mp, stats.mpMax, 20});
  DrawGauge(graphics, {stats.exp, expMaximum, 28});
}

void DrawGrid(Graphics& graphics, const StatsPageInputs& inputs) {
  graphics.DrawLine(89, 9, 0, 27, kBlack);
  graphics.DrawLine(89, 18, 90, 0, kBlack);
  graphics.DrawText(97, 9, "STR");
  graphics.DrawText(134, 9, "INT");
  DrawCentred(graphics, 106, 18, std::to_string(inputs.stats.strength));
  DrawCentred(graphics, 140, 18, std::to_string(inputs.stats.intelligence));
  graphics.DrawLine(89, 27, 90, 0, kBlack);
  graphics.DrawLine(89, 36, 90, 0, kBlack);
  DrawCentred(graphics, 107, 27, "Lvl:" + std::to_string(inputs.stats.level));
  DrawCentred(graphics, 139, 27, "Client:" + std::to_string(inputs.currentClient));
}

}  // namespace

std::string ClockText(const LocalTime& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour % 100, time.minute % 100,
                time.second % 100);
  return text;
}

void DrawPageTitle(Graphics& graphics, const std::string& name, const LocalTime& time,
                   int dividerLength) {
  graphics.FloodFill(0, 0, kNoColour, kWhite);
  graphics.FillBox(0, 0, 160, 43, kBlack);
  graphics.FillBox(1, 1, 158, 41, kWhite);
  graphics.DrawLine(0, 9, 160, 0, kBlack);
  graphics.DrawLine(123, 0, 0, dividerLength);
  graphics.DrawText(124, 0, ClockText(time));
  graphics.DrawText(1, 0, name);
}

void DrawStatsPage(Graphics& graphics, CanvasHandle canvas, const StatsPageInputs& inputs) {
  graphics.BeginDrawing(canvas);
  graphics.SetDrawingFont(inputs.pageFont);
  graphics.SetDrawingMode(kTransparentText);
  DrawPageTitle(graphics, inputs.stats.name, inputs.time, 36);
  DrawGauges(graphics, inputs);
  DrawGrid(graphics, inputs);
  graphics.EndDrawing();
}

}  // namespace qvo
