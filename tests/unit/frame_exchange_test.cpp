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

SessionView Sessions(int64_t playMilliseconds, int32_t hp) {
  SessionNumbers client;
  client.pid = 7;
  client.name = "Ada";
  client.playMilliseconds = playMilliseconds;
  client.hp = hp;
  return {{client}, 0};
}

// Viewers show play time to the second: a pass that only moves it within a second is not
// worth waking them for; any other change is.
TEST(FrameExchange, SessionsGetANewNumberOnlyWhenAViewerWouldSeeTheChange) {
  FrameExchange exchange;
  std::shared_ptr<const SessionView> held;
  EXPECT_EQ(exchange.CopySessions(held), 0u);
  EXPECT_EQ(held, nullptr);
  const struct {
    const char* what;
    SessionView sessions;
    uint64_t number;
  } steps[] = {
      {"the first", Sessions(1000, 40), 1},
      {"play time within the second", Sessions(1999, 40), 1},
      {"the next second", Sessions(2000, 40), 2},
      {"HP", Sessions(2100, 39), 3},
      {"none shown", {Sessions(2100, 39).clients, std::nullopt}, 4},
      {"no clients", {}, 5},
  };
  for (const auto& step : steps) {
    exchange.PublishSessions(step.sessions);
    EXPECT_EQ(exchange.SessionsNumber(), step.number) << step.what;
  }
  EXPECT_EQ(exchange.CopySessions(held), 5u);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(*held, SessionView{});
}

// What a viewer holds stays as it was while the loop publishes newer sessions.
TEST(FrameExchange, HeldSessionsOutliveNewerOnesAndAWaitEndsOnNewSessions) {
  FrameExchange exchange;
  exchange.PublishSessions(Sessions(1000, 40));
  std::shared_ptr<const SessionView> held;
  exchange.CopySessions(held);
  std::thread publisher([&] {
    std::this_thread::sleep_for(20ms);
    exchange.PublishSessions(Sessions(5000, 12));
  });
  const auto start = std::chrono::steady_clock::now();
  exchange.WaitForNewer(0, 1, 60s);
  publisher.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_EQ(*held, Sessions(1000, 40));
  std::shared_ptr<const SessionView> newest;
  EXPECT_EQ(exchange.CopySessions(newest), 2u);
  EXPECT_EQ(*newest, Sessions(5000, 12));
}

}  // namespace
}  // namespace qvo
