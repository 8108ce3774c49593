#include "web/frame_exchange.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace qvo {
namespace {

using namespace std::chrono_literals;

TEST(FrameExchange, OnlyAChangedFrameGetsANewNumber) {
  FrameExchange exchange;
  LcdPixels frame{};
  EXPECT_EQ(exchange.FrameNumber(), 0u);
  exchange.Publish(frame);  // the first frame counts even when it is blank
  exchange.Publish(frame);
  EXPECT_EQ(exchange.FrameNumber(), 1u);
  frame[100] = 255;
  exchange.Publish(frame);
  LcdPixels copy{};
  EXPECT_EQ(exchange.CopyFrame(copy), 2u);
  EXPECT_EQ(copy, frame);
}

TEST(FrameExchange, PressesCollectAsOneWordThatTakingClears) {
  FrameExchange exchange;
  for (int button : {2, 4, 2, 0, 5, -1}) exchange.PressButton(button);
  EXPECT_EQ(exchange.TakeButtons(), 0b1010u);
  EXPECT_EQ(exchange.TakeButtons(), 0u);
}

TEST(FrameExchange, AWaitEndsWhenAFrameArrivesOrOnInterrupt) {
  FrameExchange exchange;
  std::thread publisher([&] {
    std::this_thread::sleep_for(20ms);
    exchange.Publish(LcdPixels{});
  });
  const auto start = std::chrono::steady_clock::now();
  exchange.WaitForNewer(0, 60s);
  publisher.join();
  EXPECT_EQ(exchange.FrameNumber(), 1u);
  std::thread interrupter([&] {
    std::this_thread::sleep_for(20ms);
    exchange.Interrupt();
  });
  exchange.WaitForNewer(1, 60s);
  interrupter.join();
  // Both waits would have lasted a minute otherwise.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

}  // namespace
}  // namespace qvo
