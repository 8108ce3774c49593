/*
 * Turns an 8-bit canvas into LCD bytes. The colour table is translated first, one byte per index,
 * so each pixel costs a lookup and no colour arithmetic.
 */
#include "app/lcd_frame.hpp"

namespace qvo {
namespace {

std::array<uint8_t, 256> LcdByteOfEachIndex(const ColourTable& table) {
  std::array<uint8_t, 256> bytes{};
  for (size_t i = 0; i < table.size(); ++i) {
    bytes[i] = LcdByteOf(table[i].red, table[i].green, table[i].blue);
  }
  return bytes;
}

bool FitsTheLcd(const PageCanvas& canvas) {
  // The height must be above 0, so a returned 0 can only mean a refused canvas. The exact pixel
  // count keeps the row loops within the buffer, as they take rows to follow each other without
  // padding.
  return canvas.depth == 8 && canvas.width > 0 && canvas.height > 0 && canvas.width <= kLcdWidth &&
         canvas.height <= kLcdHeight &&
         canvas.pixels.size() == static_cast<size_t>(canvas.width) * canvas.height;
}

}  // namespace

int CanvasToLcdBitmap(const PageCanvas& canvas, LcdBitmap& bitmap) {
  if (!FitsTheLcd(canvas)) return 0;
  const auto lcdBytes = LcdByteOfEachIndex(canvas.colourTable);
  bitmap.format = kLcdBitmapFormat160x43x1;
  // Positions outside a smaller canvas read as a colour sum of 255 (byte 170).
  if (canvas.width < kLcdWidth || canvas.height < kLcdHeight) {
    bitmap.pixels.fill(LcdByteOf(255, 0, 0));
  }
  for (int y = 0; y < canvas.height; ++y) {
    // The two row lengths differ for a narrow canvas: at width 100, row 2 is read from 200 and
    // written to 320.
    const uint8_t* row = &canvas.pixels[static_cast<size_t>(y) * canvas.width];
    uint8_t* out = &bitmap.pixels[static_cast<size_t>(y) * kLcdWidth];
    for (int x = 0; x < canvas.width; ++x) out[x] = lcdBytes[row[x]];
  }
  return canvas.height;
}

int CanvasToLcdBitmap(const CanvasStore& canvases, CanvasHandle canvas, LcdBitmap& bitmap) {
  const PageCanvas* found = canvases.Find(canvas);
  return found ? CanvasToLcdBitmap(*found, bitmap) : 0;
}

}  // namespace qvo
