/*
 * Encodes a patterned frame, decodes it again with a test helper and compares every pixel, so
 * size, format, polarity and threshold are checked together.
 */
#include "web/frame_png.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include "tests/support/png/decoded_png.hpp"

namespace qvo {
namespace {

TEST(EncodeFramePng, OnePngPixelPerLcdPixelDarkOnLight) {
  LcdPixels pixels{};
  for (size_t i = 0; i < pixels.size(); ++i) {
    const size_t x = i % kLcdWidth;
    const size_t y = i / kLcdWidth;
    // The last column and row are fully dark to expose a cut edge. The 127s lie just under the
    // threshold: x = 11, y = 0 gets 127 and must come out light.
    pixels[i] = ((x * 7 + y * 3) % 5 == 0 || x == 159 || y == 42) ? 255 : (x % 11 == 0 ? 127 : 0);
  }
  const auto decoded = test::DecodePng(EncodeFramePng(pixels));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width, 160u);
  EXPECT_EQ(decoded->height, 43u);
  EXPECT_EQ(decoded->bitDepth, 1);
  EXPECT_EQ(decoded->colorType, SPNG_COLOR_TYPE_GRAYSCALE);
  ASSERT_EQ(decoded->grey.size(), pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_EQ(decoded->grey[i], pixels[i] >= 128 ? 0 : 255)
        << "pixel " << i % 160 << "," << i / 160;
  }
}

}  // namespace
}  // namespace qvo
