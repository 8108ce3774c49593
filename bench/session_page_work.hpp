// The session page's drawing work, as StatsPageWork is the stats page's: a new canvas, the
// page, the LCD bytes.
#pragma once

#include "app/lcd_frame.hpp"
#include "pages/session_page.hpp"

namespace qvo::bench {

class SessionPageWork {
 public:
  // Returns the conversion's result, so that the work cannot be optimised away.
  int DrawAndConvert() {
    const CanvasHandle canvas = graphics_.Canvases().CreateCanvas(160, 43, 8);
    DrawSessionPage(graphics_, canvas, inputs_);
    const int result = CanvasToLcdBitmap(graphics_.Canvases(), canvas, bitmap_);
    graphics_.Canvases().FreeCanvas(canvas);
    return result;
  }

 private:
  Graphics graphics_;
  const SessionPageInputs inputs_{"Aldaricus", 123456, 7509, 2703, 3, MakeFont("Small Fonts", 6),
                                  {14, 5, 9}};
  LcdBitmap bitmap_;
};

}  // namespace qvo::bench
