#include "app/frame_tap.hpp"

#include <gtest/gtest.h>

namespace qvo {
namespace {

TEST(FrameTap, HandsTheConvertedPageToTheViewAndNothingWithoutACanvas) {
  CanvasStore canvases;
  FrameExchange frames;
  FrameTap tap(canvases, frames);
  tap.ShowPage(kNoCanvas);
  EXPECT_EQ(frames.FrameNumber(), 0u);

  const CanvasHandle page = canvases.CreateCanvas(kLcdWidth, kLcdHeight, 8);
  PageCanvas& canvas = *canvases.Find(page);
  for (int x = 0; x < kLcdWidth; ++x) canvas.At(x, x % kLcdHeight) = static_cast<uint8_t>(x);
  canvas.At(159, 42) = 0;
  LcdBitmap expected;
  ASSERT_EQ(CanvasToLcdBitmap(canvases, page, expected), kLcdHeight);
  tap.ShowPage(page);
  LcdPixels shown{};
  EXPECT_EQ(frames.CopyFrame(shown), 1u);
  EXPECT_EQ(shown, expected.pixels);

  frames.PressButton(3);
  EXPECT_EQ(tap.TakeButtons(), 4u);
}

}  // namespace
}  // namespace qvo
