#include "web/frame_png.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include <memory>

namespace qvo {
namespace {

struct Decoded {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bitDepth = 0;
  uint8_t colorType = 0;
  std::vector<uint8_t> grey;  // one byte a pixel
};

Decoded DecodePng(const std::vector<uint8_t>& png) {
  Decoded decoded;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), spng_ctx_free);
  spng_set_png_buffer(context.get(), png.data(), png.size());
  spng_ihdr header{};
  if (spng_get_ihdr(context.get(), &header) != 0) return decoded;
  decoded = {header.width, header.height, header.bit_depth, header.color_type, {}};
  size_t size = 0;
  if (spng_decoded_image_size(context.get(), SPNG_FMT_G8, &size) != 0) return decoded;
  decoded.grey.resize(size);
  if (spng_decode_image(context.get(), decoded.grey.data(), size, SPNG_FMT_G8, 0) != 0) {
    decoded.grey.clear();
  }
  return decoded;
}

TEST(EncodeFramePng, OnePngPixelPerLcdPixelDarkOnLight) {
  LcdPixels pixels{};
  for (size_t i = 0; i < pixels.size(); ++i) {
    const size_t x = i % kLcdWidth;
    const size_t y = i / kLcdWidth;
    pixels[i] = ((x * 7 + y * 3) % 5 == 0 || x == 159 || y == 42) ? 255 : (x % 11 == 0 ? 127 : 0);
  }
  const Decoded decoded = DecodePng(EncodeFramePng(pixels));
  EXPECT_EQ(decoded.width, 160u);
  EXPECT_EQ(decoded.height, 43u);
  EXPECT_EQ(decoded.bitDepth, 1);
  EXPECT_EQ(decoded.colorType, SPNG_COLOR_TYPE_GRAYSCALE);
  ASSERT_EQ(decoded.grey.size(), pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_EQ(decoded.grey[i], pixels[i] >= 128 ? 0 : 255) << "pixel " << i % 160 << "," << i / 160;
  }
}

}  // namespace
}  // namespace qvo
