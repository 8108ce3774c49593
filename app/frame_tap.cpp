#include "app/frame_tap.hpp"

namespace qvo {

// The exchange itself wakes no viewer for a frame it holds already.
void FrameTap::ShowFrame(const LcdBitmap& frame) {
  if (HoldsPage(frame)) frames_.Publish(frame.pixels);
}

}  // namespace qvo
