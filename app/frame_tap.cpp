#include "app/frame_tap.hpp"

namespace qvo {

// A page that cannot be converted (no canvas was made) is not shown.
void FrameTap::ShowPage(CanvasHandle page) {
  LcdBitmap bitmap;
  if (CanvasToLcdBitmap(canvases_, page, bitmap) == kLcdHeight) frames_.Publish(bitmap.pixels);
}

}  // namespace qvo
