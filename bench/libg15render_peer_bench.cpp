// The peer for the page benchmark: the same stats page (frame, rules, three gauges and the
// texts, formatted the same way) drawn with libg15render, the library g15daemon's own clients
// draw with, and unpacked into the 6880 bytes a pixel-buffer screen of g15daemon takes.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
// Debian builds the library with TrueType support, which changes the canvas's layout.
#define TTF_SUPPORT
#include <libg15render.h>

#include <array>
#include <cstdint>
#include <string>

#include "client/level_table.hpp"
#include "pages/gauge.hpp"
#include "pages/stats_page.hpp"

namespace {

using namespace qvo;

void Text(g15canvas& canvas, int x, int y, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    g15r_renderCharacterSmall(&canvas, x + static_cast<int>(i) * 4, y,
                              static_cast<unsigned char>(text[i]), 0, 0);
  }
}

void Gauge(g15canvas& canvas, int y, int32_t value, int32_t maximum) {
  g15r_pixelBox(&canvas, 10, y, 61, y + 5, G15_COLOR_BLACK, 1, G15_PIXEL_NOFILL);
  const int length = GaugeBarLength(value, maximum);
  if (length > 0)
    g15r_pixelBox(&canvas, 11, y + 1, 10 + length, y + 4, G15_COLOR_BLACK, 1, G15_PIXEL_FILL);
}

void DrawPeerPage(g15canvas& canvas, const CharacterStats& stats, const LevelTable& levels) {
  g15r_clearScreen(&canvas, G15_COLOR_WHITE);
  g15r_pixelBox(&canvas, 0, 0, 159, 42, G15_COLOR_BLACK, 1, G15_PIXEL_NOFILL);
  g15r_drawLine(&canvas, 0, 9, 159, 9, G15_COLOR_BLACK);
  g15r_drawLine(&canvas, 123, 0, 123, 9, G15_COLOR_BLACK);
  Text(canvas, 124, 1, ClockText({14, 5, 9}));
  Text(canvas, 1, 1, stats.name);
  const int32_t expMaximum = ExperienceMaximum(levels, stats.level);
  Text(canvas, 62, 11, FormatPercent(stats.hp, stats.hpMax));
  Text(canvas, 62, 19, FormatPercent(stats.mp, stats.mpMax));
  Text(canvas, 62, 27, FormatPercent(stats.exp, expMaximum));
  Text(canvas, 1, 35, "Skill.: " + std::to_string(stats.skillPoints));
  Gauge(canvas, 12, stats.hp, stats.hpMax);
  Gauge(canvas, 20, stats.mp, stats.mpMax);
  Gauge(canvas, 28, stats.exp, expMaximum);
  g15r_drawLine(&canvas, 89, 9, 89, 36, G15_COLOR_BLACK);
  for (const int y : {18, 27, 36}) g15r_drawLine(&canvas, 89, y, 159, y, G15_COLOR_BLACK);
  Text(canvas, 97, 10, "STR");
  Text(canvas, 134, 10, "INT");
  Text(canvas, 100, 19, std::to_string(stats.strength));
  Text(canvas, 136, 19, std::to_string(stats.intelligence));
  Text(canvas, 95, 28, "Lvl:" + std::to_string(stats.level));
  Text(canvas, 125, 28, "Client:1");
}

// The library packs eight pixels a byte, most significant first, row after row.
void UnpackToPixelBuffer(const g15canvas& canvas, std::array<uint8_t, 6880>& pixels) {
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = (canvas.buffer[i / 8] >> (7 - i % 8)) & 1 ? 1 : 0;
  }
}

void DrawAndConvertPeerPage(benchmark::State& state) {
  const LevelTable levels = MakeLevelTable();
  const CharacterStats stats{"Aldaricus", 45, 617, 1000, 880, 1000, 880658, 12, 154, 87};
  g15canvas canvas{};
  std::array<uint8_t, 6880> pixels{};
  for (auto _ : state) {
    g15r_initCanvas(&canvas);
    DrawPeerPage(canvas, stats, levels);
    UnpackToPixelBuffer(canvas, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(DrawAndConvertPeerPage)->Name("DrawAndConvertStatsPage_libg15render");

}  // namespace
