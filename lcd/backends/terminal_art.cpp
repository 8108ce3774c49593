/*
 * Packs the bitmap into text by turning each 2x2 block of pixels into a four-bit index into a
 * glyph table.
 */
#include "lcd/backends/terminal_art.hpp"

#include <array>

namespace qvo {
namespace {

// Indexed by the lit quadrants: bit 0 top-left, bit 1 top-right, bit 2 bottom-left,
// bit 3 bottom-right.
constexpr std::array<const char*, 16> kQuadrants = {
    " ",      "\u2598", "\u259D", "\u2580", "\u2596", "\u258C", "\u259E", "\u259B",
    "\u2597", "\u259A", "\u2590", "\u259C", "\u2584", "\u2599", "\u259F", "\u2588"};

// The height of 43 is odd, so the pass at y = 42 also asks for row 43, which counts as unlit.
bool Lit(const LcdBitmap& bitmap, int x, int y) {
  if (x >= kLcdWidth || y >= kLcdHeight) return false;
  return bitmap.pixels[static_cast<size_t>(y) * kLcdWidth + x] >= 128;
}

}  // namespace

std::string LcdAsBlockArt(const LcdBitmap& bitmap) {
  std::string art;
  for (int y = 0; y < kLcdHeight; y += 2) {
    for (int x = 0; x < kLcdWidth; x += 2) {
      // Shifts bind before the ors: top-left and bottom-right lit give 1 | 8 = 9, U+259A.
      const int cell = Lit(bitmap, x, y) | Lit(bitmap, x + 1, y) << 1 | Lit(bitmap, x, y + 1) << 2 |
                       Lit(bitmap, x + 1, y + 1) << 3;
      art += kQuadrants[static_cast<size_t>(cell)];
    }
    art += '\n';
  }
  return art;
}

}  // namespace qvo
