/*
 * Converts canvases with CanvasToLcdBitmap and compares the resulting record byte by byte: a
 * four-byte format, then one byte for each of the 160 x 43 pixels, dark pixels high and light ones
 * low. The result is the canvas's height when it was converted and 0 when it was refused. One
 * overload finds the canvas in the store by its handle, the other takes the canvas itself. Most
 * tests start from a record full of markers, which shows both what a conversion failed to write
 * and what a refusal wrongly touched.
 */
#include "app/lcd_frame.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "pages/status_page.hpp"
#include "render/graphics.hpp"
#include "unit/support/page_art.hpp"

namespace qvo {
namespace {

using Record = std::array<uint8_t, sizeof(LcdBitmap)>;

// The record as the SDK receives it: the struct's own bytes.
Record BytesOf(const LcdBitmap& bitmap) {
  // Copying the struct's memory, not its fields, makes the comparisons cover the layout too: a
  // moved field or added padding would shift the bytes.
  Record bytes{};
  std::memcpy(bytes.data(), &bitmap, sizeof bitmap);
  return bytes;
}

// Skips the four format bytes, then 160 bytes a row: (3, 2) is at 4 + 320 + 3 = 327.
constexpr size_t PixelOffset(int x, int y) { return 4 + 160 * static_cast<size_t>(y) + x; }

class LcdBitmapTest : public ::testing::Test {
 protected:
  // A bitmap whose every byte is a marker, so bytes left unwritten show.
  static LcdBitmap MarkedBitmap() {
    LcdBitmap bitmap;
    // 0xAB is 171, which differs from the 0, 255 and 170 these tests expect, so a skipped byte
    // cannot pass for a written one.
    std::memset(static_cast<void*>(&bitmap), 0xAB, sizeof bitmap);
    return bitmap;
  }

  void Paint(CanvasHandle target, Colour colour) {
    // FillBox names no canvas; it draws on the one chosen here, so nothing may be drawn unless
    // this succeeded.
    ASSERT_TRUE(graphics.BeginDrawing(target));
    graphics.FillBox(0, 0, 160, 43, colour);
    graphics.EndDrawing();
  }

  // Must stay ahead of the next two members: canvases refers to the store reached through it, and
  // canvas is created in that store.
  Graphics graphics;
  CanvasStore& canvases = graphics.Canvases();
  CanvasHandle canvas = canvases.CreateCanvas(160, 43, 8);
};

TEST_F(LcdBitmapTest, WhiteCanvasGivesFormatOneAndZeroBytes) {
  Paint(canvas, kWhite);
  LcdBitmap bitmap = MarkedBitmap();
  EXPECT_EQ(CanvasToLcdBitmap(canvases, canvas, bitmap), 43);
  const Record bytes = BytesOf(bitmap);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 0);
  for (size_t i = 4; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << "offset " << i;
}

TEST_F(LcdBitmapTest, BlackCanvasGives255Bytes) {
  // Nothing is painted first because a new canvas is already black.
  LcdBitmap bitmap = MarkedBitmap();
  EXPECT_EQ(CanvasToLcdBitmap(canvases, canvas, bitmap), 43);
  const Record bytes = BytesOf(bitmap);
  EXPECT_EQ(bitmap.format, 1u);
  for (size_t i = 4; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 255) << "offset " << i;
}

TEST_F(LcdBitmapTest, PixelsLandRowMajorFromOffsetFourWithoutFlipping) {
  Paint(canvas, kWhite);
  // The corners change places among themselves when the picture is flipped, so the inner points
  // matter: upside down, (3, 2) would land at (3, 40), and with x and y swapped at (2, 3), both
  // unmarked.
  const int marked[][2] = {{0, 0}, {1, 0}, {0, 1}, {3, 2}, {159, 0}, {0, 42}, {159, 42}};
  ASSERT_TRUE(graphics.BeginDrawing(canvas));
  for (const auto& pixel : marked) graphics.FillBox(pixel[0], pixel[1], 1, 1, kBlack);
  graphics.EndDrawing();
  LcdBitmap bitmap;
  ASSERT_EQ(CanvasToLcdBitmap(canvases, canvas, bitmap), 43);
  Record expected{};
  expected[0] = 1;
  for (const auto& pixel : marked) expected[PixelOffset(pixel[0], pixel[1])] = 255;
  EXPECT_EQ(PixelOffset(0, 0), 4u);
  EXPECT_EQ(PixelOffset(159, 42), 6883u);
  EXPECT_EQ(BytesOf(bitmap), expected);
}

TEST_F(LcdBitmapTest, EachByteIs255MinusTheMeanOfTheColourRoundedDown) {
  struct Case {
    Rgb colour;
    uint8_t byte;
  };
  // The mean is rounded down before it is subtracted: (1, 1, 0) has mean 2/3, which becomes 0 and
  // gives 255, whereas rounding 254.33 down would give 254. (255, 255, 0) has mean 170 and gives
  // 85.
  const Case cases[] = {
      {{0, 0, 0}, 255},   {{255, 255, 255}, 0}, {{127, 127, 127}, 128}, {{128, 128, 128}, 127},
      {{255, 0, 0}, 170}, {{0, 255, 0}, 170},   {{0, 0, 255}, 170},     {{255, 255, 0}, 85},
      {{1, 1, 0}, 255},   {{2, 1, 0}, 254},
  };
  PageCanvas* raw = canvases.Find(canvas);
  ASSERT_NE(raw, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto index = static_cast<uint8_t>(10 + i);
    // Each case gets its own entry, 10 to 19, and one pixel in row 7 that points to it, so the
    // conversion has to go through the canvas's colour table.
    raw->colourTable[index] = cases[i].colour;
    raw->At(static_cast<int>(i), 7) = index;
  }
  LcdBitmap bitmap;
  ASSERT_EQ(CanvasToLcdBitmap(canvases, canvas, bitmap), 43);
  const Record bytes = BytesOf(bitmap);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Rgb& c = cases[i].colour;
    EXPECT_EQ(bytes[PixelOffset(static_cast<int>(i), 7)], cases[i].byte)
        << "colour " << int{c.red} << "," << int{c.green} << "," << int{c.blue};
  }
}

TEST_F(LcdBitmapTest, RefusesMissingTooLargeOrNotEightBitCanvases) {
  const CanvasHandle freed = canvases.CreateCanvas(160, 43, 8);
  canvases.FreeCanvas(freed);
  struct Case {
    const char* name;
    CanvasHandle canvas;
  };
  const Case cases[] = {
      {"161 x 43", canvases.CreateCanvas(161, 43, 8)},
      {"160 x 44", canvases.CreateCanvas(160, 44, 8)},
      {"depth 1", canvases.CreateCanvas(160, 43, 1)},
      {"depth 24", canvases.CreateCanvas(160, 43, 24)},
      {"depth 32", canvases.CreateCanvas(160, 43, 32)},
      {"freed handle", freed},
      {"handle never made", 0x7FFF1234},
      {"no canvas", kNoCanvas},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Where a canvas should exist, make sure it does; otherwise a failed creation would be refused
    // as well and the size or depth would go untested.
    if (c.canvas != freed && c.canvas != 0x7FFF1234 && c.canvas != kNoCanvas) {
      ASSERT_TRUE(canvases.IsCanvas(c.canvas));
    }
    LcdBitmap bitmap = MarkedBitmap();
    const Record before = BytesOf(bitmap);
    EXPECT_EQ(CanvasToLcdBitmap(canvases, c.canvas, bitmap), 0);
    // A refusal writes nothing, not even the format, so the record keeps what it held before.
    EXPECT_EQ(BytesOf(bitmap), before);
  }
}

// A canvas made by hand rather than by the store may break the store's promises.
TEST_F(LcdBitmapTest, RefusesACanvasWhosePixelsDoNotFillItsSize) {
  // A copy, so the stored canvas stays whole. It claims 43 rows but holds 42, and reading by its
  // size would run 160 pixels past the end.
  PageCanvas shortOfPixels = *canvases.Find(canvas);
  shortOfPixels.pixels.resize(160 * 42);
  PageCanvas empty;
  empty.depth = 8;
  for (const PageCanvas* refused : {&shortOfPixels, &empty}) {
    LcdBitmap bitmap = MarkedBitmap();
    const Record before = BytesOf(bitmap);
    EXPECT_EQ(CanvasToLcdBitmap(*refused, bitmap), 0);
    EXPECT_EQ(BytesOf(bitmap), before);
  }
}

TEST_F(LcdBitmapTest, SmallerCanvasSitsTopLeftWith170Elsewhere) {
  const CanvasHandle small = canvases.CreateCanvas(100, 20, 8);
  ASSERT_TRUE(graphics.BeginDrawing(small));
  graphics.FillBox(0, 0, 100, 20, kWhite);
  // The last pixel of the small canvas must land at 4 + 160 * 19 + 99 = 3143: rows are 160 bytes
  // apart in the record, however narrow the canvas is.
  graphics.FillBox(99, 19, 1, 1, kBlack);
  graphics.FillBox(0, 0, 1, 1, kBlack);
  graphics.EndDrawing();
  LcdBitmap bitmap = MarkedBitmap();
  EXPECT_EQ(CanvasToLcdBitmap(canvases, small, bitmap), 20);
  const Record bytes = BytesOf(bitmap);
  EXPECT_EQ(bitmap.format, 1u);
  for (int y = 0; y < 43; ++y) {
    for (int x = 0; x < 160; ++x) {
      uint8_t expected = 170;
      if (x < 100 && y < 20) expected = (x == 99 && y == 19) || (x == 0 && y == 0) ? 255 : 0;
      ASSERT_EQ(bytes[PixelOffset(x, y)], expected) << "x " << x << " y " << y;
    }
  }
}

TEST_F(LcdBitmapTest, DrawnPageBecomes255WhereBlackAnd0WhereWhite) {
  DrawStatusPage(graphics, canvas, {MakeFont("Small Fonts", 6), "V0.27", "V1.158"});
  const test::Art art = test::CanvasArt(canvases, canvas);
  LcdBitmap bitmap;
  ASSERT_EQ(CanvasToLcdBitmap(canvases, canvas, bitmap), 43);
  int lit = 0;
  for (int y = 0; y < 43; ++y) {
    for (int x = 0; x < 160; ++x) {
      const char pixel = art[static_cast<size_t>(y)][static_cast<size_t>(x)];
      ASSERT_NE(pixel, test::kOtherArt);
      ASSERT_EQ(bitmap.pixels[static_cast<size_t>(y) * 160 + x],
                pixel == test::kBlackArt ? 255 : 0);
      lit += pixel == test::kBlackArt;
    }
  }
  // Without a black pixel somewhere, a page that drew nothing would pass the loop above.
  EXPECT_GT(lit, 0);
}

}  // namespace
}  // namespace qvo
