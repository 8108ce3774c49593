// One pass's drawing work, shared by the page benchmark (time) and the page instruction count
// (callgrind): a new canvas, the stats page, the LCD bytes.
#pragma once

#include "app/lcd_frame.hpp"
#include "pages/stats_page.hpp"

namespace qvo::bench {

class StatsPageWork {
 public:
  // Returns the conversion's result, so that the work cannot be optimised away.
  int DrawAndConvert() {
    const CanvasHandle canvas = graphics_.Canvases().CreateCanvas(160, 43, 8);
    DrawStatsPage(graphics_, canvas, {stats_, 1, levels_, font_, time_});
    const int result = CanvasToLcdBitmap(graphics_.Canvases(), canvas, bitmap_);
    graphics_.Canvases().FreeCanvas(canvas);
    return result;
  }

 private:
  Graphics graphics_;
  const LocalTime time_{14, 5, 9};
  const LevelTable levels_ = MakeLevelTable();
  const CharacterStats stats_{"Aldaricus", 45, 617, 1000, 880, 1000, 880658, 12, 154, 87};
  const FontHandle font_ = MakeFont("Small Fonts", 6);
  LcdBitmap bitmap_;
};

}  // namespace qvo::bench
