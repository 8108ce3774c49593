#pragma once
#include <cstdint>
#include <vector>

#include "lcd/lcd_bitmap.hpp"

namespace qvo {

// The frame as a 160x43 one-bit grey PNG, lit pixels black on white; empty on failure.
std::vector<uint8_t> EncodeFramePng(const LcdPixels& pixels);

}  // namespace qvo
