#include <algorithm>

#include "render/graphics.hpp"

namespace qvo {

// Covers columns x..x+width-1 and rows y..y+height-1. A negative width or height draws
// nothing, as an inverted rectangle does on the platform's own raster API.
void Graphics::FillBox(int x, int y, int width, int height, std::optional<Colour> colour) {
  if (!Target()) return;
  const Colour paint = colour.value_or(drawing_.frontColour);
  if (width == 1 && height == 1) {
    PaintPixel(x, y, paint);
    return;
  }
  if (width <= 0 || height <= 0) return;
  // Edges beyond the canvas are clipped; clamp them first so the sums cannot overflow.
  const int right =
      static_cast<int>(std::min<long long>(0LL + x + width - 1, drawing_.target->width));
  const int bottom =
      static_cast<int>(std::min<long long>(0LL + y + height - 1, drawing_.target->height));
  const bool outline = drawing_.drawingMode & kOutlineBoxes;
  for (int row = std::max(y, 0); row <= bottom; ++row) {
    if (outline && row != y && row != bottom) {
      PaintSpan(row, x, x, paint);
      if (right != x) PaintSpan(row, right, right, paint);
    } else {
      PaintSpan(row, x, right, paint);
    }
  }
}

}  // namespace qvo
