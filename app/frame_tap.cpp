#include "app/frame_tap.hpp"

namespace qvo {

// A page that cannot be converted (no canvas was made) is not shown; the page shown last is
// not converted again.
void FrameTap::ShowPage(CanvasHandle page) {
  if (page == published_) return;
  LcdBitmap bitmap;
  if (CanvasToLcdBitmap(canvases_, page, bitmap) != kLcdHeight) return;
  frames_.Publish(bitmap.pixels);
  published_ = page;
}

}  // namespace qvo
