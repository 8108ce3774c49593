#include "web/frame_png.hpp"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace qvo {
namespace {

struct SpngFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// One bit a pixel, rows padded to whole bytes, 1 = white (an unlit pixel).
std::vector<uint8_t> OneBitRows(const LcdPixels& pixels) {
  constexpr int kRowBytes = (kLcdWidth + 7) / 8;
  std::vector<uint8_t> rows(static_cast<size_t>(kRowBytes * kLcdHeight), 0);
  for (int y = 0; y < kLcdHeight; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) {
      if (pixels[static_cast<size_t>(y * kLcdWidth + x)] >= 128) continue;
      rows[static_cast<size_t>(y * kRowBytes + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return rows;
}

}  // namespace

std::vector<uint8_t> EncodeFramePng(const LcdPixels& pixels) {
  std::unique_ptr<spng_ctx, SpngFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) return {};
  spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = kLcdWidth;
  header.height = kLcdHeight;
  header.bit_depth = 1;
  header.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
  spng_set_ihdr(context.get(), &header);
  std::vector<uint8_t> rows = OneBitRows(pixels);
  if (spng_encode_image(context.get(), rows.data(), rows.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) != 0) {
    return {};
  }
  size_t size = 0;
  int error = 0;
  void* png = spng_get_png_buffer(context.get(), &size, &error);
  if (png == nullptr || error != 0) return {};
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(png), static_cast<uint8_t*>(png) + size);
  free(png);
  return bytes;
}

}  // namespace qvo
