#include "app/frame_tap.hpp"

namespace qvo {

void FrameTap::ShowPage(PageMode mode) {
  const CanvasHandle canvas = canvases_.CreateCanvas(kLcdWidth, kLcdHeight, 8);
  pages_.DrawPage(mode, canvas);
  LcdBitmap bitmap;
  if (CanvasToLcdBitmap(canvases_, canvas, bitmap) == kLcdHeight) frames_.Publish(bitmap.pixels);
  canvases_.FreeCanvas(canvas);
}

}  // namespace qvo
