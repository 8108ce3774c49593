#include <benchmark/benchmark.h>

#include "lcd/lcd_bitmap.hpp"
#include "render/stats_page.hpp"

namespace {

using namespace qvo;

// One pass's drawing work: a new canvas, the stats page, the LCD bytes.
void DrawAndConvertStatsPage(benchmark::State& state) {
  Graphics graphics;
  const LocalTime time{14, 5, 9};
  const LevelTable levels = MakeLevelTable();
  const CharacterStats stats{"Aldaricus", 45, 617, 1000, 880, 1000, 880658, 12, 154, 87};
  const FontHandle font = MakeFont("Small Fonts", 6);
  LcdBitmap bitmap;
  for (auto _ : state) {
    const CanvasHandle canvas = graphics.Canvases().CreateCanvas(160, 43, 8);
    DrawStatsPage(graphics, canvas, {stats, 1, levels, font, time});
    benchmark::DoNotOptimize(CanvasToLcdBitmap(graphics.Canvases(), canvas, bitmap));
    graphics.Canvases().FreeCanvas(canvas);
  }
}
BENCHMARK(DrawAndConvertStatsPage)->Name("DrawAndConvertStatsPage");

}  // namespace

BENCHMARK_MAIN();
