#pragma once
#include <string>

#include "lcd/lcd_bitmap.hpp"

namespace qvo {

inline constexpr int kPackedFrameBytes = kLcdPixelCount / 8;  // 860

// One Server-Sent Event carrying a frame: "data: " + base64 of the frame packed one bit a
// pixel (row-major, most significant bit first, 1 = lit), then a blank line.
std::string FrameEvent(const LcdPixels& pixels);

// The frame packed one bit a pixel, as FrameEvent sends it.
std::string PackFrame(const LcdPixels& pixels);

std::string Base64(const std::string& bytes);

}  // namespace qvo
