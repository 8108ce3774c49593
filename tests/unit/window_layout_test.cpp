/*
 * Checks the window's geometry in pixels over a range of DPIs and scales. A WindowLayout made from
 * a scale and a DPI gives the client size and the boxes of the page and buttons, and
 * ScaleFittingClient must lead back from that client size to the same scale.
 */
#include "lcd/window_layout.hpp"

#include <gtest/gtest.h>

#include "lcd/lcd_bitmap.hpp"

namespace qvo {
namespace {

// x + width is one past the last pixel, so it may equal the client width.
bool Inside(const LayoutBox& box, const WindowLayout& layout) {
  return box.x >= 0 && box.y >= 0 && box.x + box.width <= layout.ClientWidth() &&
         box.y + box.height <= layout.ClientHeight();
}

// Boxes that merely touch do not overlap: with one at 0 of width 10 and the next at 10, 10 < 10 is
// false.
bool Overlap(const LayoutBox& a, const LayoutBox& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(WindowLayout, DefaultScaleKeepsTheSizeOnScreen) {
  // Scale 2 belongs to 96 DPI and grows with it: 120 DPI gives 2.5, rounded up to 3, and 2000 DPI
  // would give about 41 but is capped at 16.
  const std::pair<int, int> cases[] = {{96, 2}, {120, 3}, {144, 3}, {192, 4}, {48, 1}, {2000, 16}};
  for (const auto& [dpi, scale] : cases) EXPECT_EQ(DefaultScale(dpi), scale) << dpi << " DPI";
}

// The page is exactly the LCD times the scale, and nothing overlaps or leaves the client area.
TEST(WindowLayout, PageAndButtonsFitWithoutOverlap) {
  for (const int dpi : {96, 120, 144, 168, 192}) {
    for (int scale = 1; scale <= 6; ++scale) {
      const WindowLayout layout{scale, dpi};
      const LayoutBox page = layout.Page();
      EXPECT_EQ(page.width, kLcdWidth * scale);
      EXPECT_EQ(page.height, kLcdHeight * scale);
      EXPECT_TRUE(Inside(page, layout)) << dpi << " DPI, scale " << scale;
      for (int i = 0; i < kWindowButtonCount; ++i) {
        const LayoutBox button = layout.Button(i);
        EXPECT_TRUE(Inside(button, layout)) << dpi << " DPI, scale " << scale << ", button " << i;
        EXPECT_FALSE(Overlap(button, page));
        if (i > 0) {
          // Strictly less, so neighbouring buttons keep at least one pixel between them.
          EXPECT_LT(layout.Button(i - 1).x + layout.Button(i - 1).width, button.x);
        }
      }
    }
  }
}

// A window dragged to any size shows the largest whole scale that fits, never a fraction.
TEST(WindowLayout, AResizedWindowTakesTheLargestScaleThatFits) {
  for (const int dpi : {96, 144}) {
    for (int scale = 1; scale <= 8; ++scale) {
      const WindowLayout layout{scale, dpi};
      const int width = layout.ClientWidth(), height = layout.ClientHeight();
      EXPECT_EQ(ScaleFittingClient(width, height, dpi), scale);
      // One pixel short of another whole LCD in both directions, so the scale must not rise yet.
      EXPECT_EQ(ScaleFittingClient(width + kLcdWidth - 1, height + kLcdHeight - 1, dpi), scale);
      if (scale > 1) {
        // A pixel missing in one direction is enough to drop a scale. Scale 1 is left out because
        // nothing lies below it.
        EXPECT_EQ(ScaleFittingClient(width - 1, height, dpi), scale - 1);
        EXPECT_EQ(ScaleFittingClient(width, height - 1, dpi), scale - 1);
      }
    }
  }
  // Even an empty client area gives 1, never 0.
  EXPECT_EQ(ScaleFittingClient(0, 0, 96), 1);
  EXPECT_EQ(ScaleFittingClient(100000, 100000, 96), kLargestScale);
}

}  // namespace
}  // namespace qvo
