/*
 * Checks both directions of the handover: frames go in through Offer and out through Copy, button
 * presses go in through Press and out through TakeButtons.
 */
#include "lcd/frame_handover.hpp"

#include <gtest/gtest.h>

namespace qvo {
namespace {

FrameHandover::Pixels FrameWithLit(size_t pixel) {
  FrameHandover::Pixels pixels{};
  pixels[pixel] = 255;
  return pixels;
}

TEST(FrameHandover, OnlyAChangedFrameAsksForADrawing) {
  FrameHandover handover;
  // Before the first Offer there is no frame at all, which differs from a blank one.
  EXPECT_FALSE(handover.Copy().has_value());
  EXPECT_TRUE(handover.Offer(FrameWithLit(0)));
  EXPECT_FALSE(handover.Offer(FrameWithLit(0)));
  EXPECT_TRUE(handover.Offer(FrameWithLit(kLcdPixelCount - 1)));
  ASSERT_TRUE(handover.Copy().has_value());
  EXPECT_EQ(*handover.Copy(), FrameWithLit(kLcdPixelCount - 1));
}

// A click is over long before the loop reads: it still counts, once.
TEST(FrameHandover, EachPressIsTakenOnce) {
  struct Case {
    std::vector<int> presses;
    uint32_t word;
  };
  // Button n sets bit n - 1, so 1 and 3 together give 0x5. A repeated button sets its bit once,
  // and numbers outside 1 to 4 are ignored.
  const Case cases[] = {{{}, 0u},       {{1}, 0x1u},    {{2}, 0x2u},     {{4}, 0x8u},
                        {{2, 2}, 0x2u}, {{1, 3}, 0x5u}, {{0, 5, -1}, 0u}};
  for (const Case& c : cases) {
    FrameHandover handover;
    for (const int button : c.presses) handover.Press(button);
    EXPECT_EQ(handover.TakeButtons(), c.word) << c.presses.size() << " presses";
    EXPECT_EQ(handover.TakeButtons(), 0u);
  }
}

}  // namespace
}  // namespace qvo
