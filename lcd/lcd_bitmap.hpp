#pragma once
#include <array>
#include <cstdint>

namespace qvo {

inline constexpr int kLcdWidth = 160;
inline constexpr int kLcdHeight = 43;
inline constexpr int kLcdPixelCount = kLcdWidth * kLcdHeight;
inline constexpr uint32_t kLcdBitmapFormat160x43x1 = 1;

using LcdPixels = std::array<uint8_t, kLcdPixelCount>;

// The SDK's 160x43 monochrome bitmap: a little-endian format word, then one byte per pixel,
// row-major. A byte of 128 or more is a lit (dark) pixel. It is also the finished frame every
// display shows; a format of 0 means no page was converted into it, and no display shows it.
struct LcdBitmap {
  uint32_t format = 0;
  LcdPixels pixels{};
};
static_assert(sizeof(LcdBitmap) == 6884);

inline bool HoldsPage(const LcdBitmap& bitmap) { return bitmap.format == kLcdBitmapFormat160x43x1; }

// The LCD byte of a colour: 255 - (R + G + B) / 3, so black is 255 and white 0.
constexpr uint8_t LcdByteOf(int red, int green, int blue) {
  return static_cast<uint8_t>(255 - (red + green + blue) / 3);
}

}  // namespace qvo
