#pragma once
#include <cstdint>

#include "lcd/lcd_connection.hpp"
#include "web/frame_exchange.hpp"

namespace qvo {

// Gives each page the loop shows to a second display beside the LCD (the web view), and
// takes that display's soft-button presses.
class FrameTap {
 public:
  FrameTap(PageDrawer& pages, CanvasStore& canvases, FrameExchange& frames)
      : pages_(pages), canvases_(canvases), frames_(frames) {}

  void ShowPage(PageMode mode);
  // Bit 0 = button 1 ... bit 3 = button 4, pressed since the last call.
  uint32_t TakeButtons() { return frames_.TakeButtons(); }

 private:
  PageDrawer& pages_;
  CanvasStore& canvases_;
  FrameExchange& frames_;
};

}  // namespace qvo
