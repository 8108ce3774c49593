#pragma once
#include "lcd/lcd_bitmap.hpp"
#include "render/canvas_store.hpp"

namespace qvo {

// Converts a canvas into the LCD's bytes (LcdByteOf each pixel's colour). Returns the rows
// converted, or 0, leaving the bitmap as it was, when the canvas is not 8 bits deep, wider
// than 160 or higher than 43. A smaller canvas sits top left; the bytes beside it are 170.
int CanvasToLcdBitmap(const PageCanvas& canvas, LcdBitmap& bitmap);
// The same for a canvas known by handle: 0 when the handle names no canvas.
int CanvasToLcdBitmap(const CanvasStore& canvases, CanvasHandle canvas, LcdBitmap& bitmap);

}  // namespace qvo
