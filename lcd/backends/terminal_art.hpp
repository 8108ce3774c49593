#pragma once
#include <string>

#include "lcd/lcd_bitmap.hpp"

namespace qvo {

// The LCD as text: one UTF-8 quadrant-block character per 2x2 pixels, a lit pixel drawn as
// block, 80 columns by 22 lines, each line ending in '\n'.
std::string LcdAsBlockArt(const LcdBitmap& bitmap);

}  // namespace qvo
