/*
 * Checks that the tap passes frames and sessions on to a FrameExchange and brings the viewer's
 * button presses back from it.
 */
#include "app/frame_tap.hpp"

#include <gtest/gtest.h>

namespace qvo {
namespace {

TEST(FrameTap, HandsTheFrameToTheViewAndNothingWithoutAPage) {
  FrameExchange frames;
  FrameTap tap(frames);
  LcdBitmap frame;
  // Scatters 160 distinct dark pixels; the highest index is 159 * 43 + 30 = 6867, inside the 6880
  // of a frame.
  for (int x = 0; x < kLcdWidth; ++x) frame.pixels[static_cast<size_t>(x * 43 + x % 43)] = 255;
  tap.ShowFrame(frame);
  EXPECT_EQ(frames.FrameNumber(), 0u) << "format 0: no page converted";

  // The same pixels count as a page only once the format is set, so this is frame number 1.
  frame.format = kLcdBitmapFormat160x43x1;
  tap.ShowFrame(frame);
  LcdPixels shown{};
  EXPECT_EQ(frames.CopyFrame(shown), 1u);
  EXPECT_EQ(shown, frame.pixels);

  frames.PressButton(3);
  EXPECT_EQ(tap.TakeButtons(), 4u);
}

TEST(FrameTap, HandsTheSessionsToTheView) {
  FrameExchange frames;
  FrameTap tap(frames);
  SessionView sessions;
  sessions.clients.resize(2);
  sessions.clients[1].name = "Bo";
  sessions.shown = 1;
  tap.ShowSessions(sessions);
  std::shared_ptr<const SessionView> shown;
  EXPECT_EQ(frames.CopySessions(shown), 1u);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(*shown, sessions);
}

}  // namespace
}  // namespace qvo
