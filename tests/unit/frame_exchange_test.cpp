#include "lcd/frame_exchange.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace qvo {
namespace {

using namespace std::chrono_literals;

LcdPixels FrameWithLit(size_t pixel) {
  LcdPixels pixels{};
  pixels[pixel] = 255;
  return pixels;
}

// Only a frame new to the exchange wakes a viewer (the window is told to draw it).
TEST(FrameExchange, OnlyANewFrameGetsANumber) {
  FrameExchange exchange;
  LcdPixels copy = FrameWithLit(7);
  EXPECT_EQ(exchange.CopyFrame(copy), 0u) << "none published yet";
  EXPECT_EQ(copy, LcdPixels{}) << "a blank frame";
  const struct {
    const char* what;
    LcdPixels frame;
    bool isNew;
    uint64_t number;
  } steps[] = {
      {"the first, though blank", LcdPixels{}, true, 1},
      {"the same again", LcdPixels{}, false, 1},
      {"the first pixel lit", FrameWithLit(0), true, 2},
      {"the last pixel lit", FrameWithLit(kLcdPixelCount - 1), true, 3},
      {"that again", FrameWithLit(kLcdPixelCount - 1), false, 3},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(exchange.Publish(step.frame), step.isNew) << step.what;
    EXPECT_EQ(exchange.CopyFrame(copy), step.number) << step.what;
    EXPECT_EQ(copy, step.frame) << step.what;
  }
}

// A click is over long before the loop takes the word: it still counts, once.
TEST(FrameExchange, EachPressIsTakenOnce) {
  struct Case {
    std::vector<int> presses;
    uint32_t word;
  };
  const Case cases[] = {
      {{}, 0u},       {{1}, 0x1u},    {{2}, 0x2u},      {{4}, 0x8u},
      {{2, 2}, 0x2u}, {{1, 3}, 0x5u}, {{0, 5, -1}, 0u}, {{2, 4, 2, 0, 5, -1}, 0xAu}};
  for (const Case& c : cases) {
    FrameExchange exchange;
    for (const int button : c.presses) exchange.PressButton(button);
    EXPECT_EQ(exchange.TakeButtons(), c.word) << c.presses.size() << " presses";
    EXPECT_EQ(exchange.TakeButtons(), 0u);
  }
}

SessionView Sessions(int64_t playMilliseconds, int32_t hp) {
  SessionNumbers client;
  client.pid = 7;
  client.name = "Ada";
  client.playMilliseconds = playMilliseconds;
  client.hp = hp;
  return {{client}, 0};
}

// A waiting viewer wakes for a new frame, new sessions or the end, and else when its time is
// up; nothing else wakes it.
TEST(FrameExchange, AWaitEndsOnANewFrameNewSessionsOrInterrupt) {
  const struct {
    const char* what;
    std::function<void(FrameExchange&)> act;
  } cases[] = {
      {"a frame", [](FrameExchange& e) { e.Publish(FrameWithLit(3)); }},
      {"sessions", [](FrameExchange& e) { e.PublishSessions(Sessions(5000, 12)); }},
      {"interrupt", [](FrameExchange& e) { e.Interrupt(); }},
  };
  for (const auto& c : cases) {
    FrameExchange exchange;
    exchange.Publish(LcdPixels{});
    exchange.PublishSessions(Sessions(1000, 40));
    std::atomic<bool> acted{false};
    std::thread actor([&] {
      std::this_thread::sleep_for(20ms);
      exchange.Publish(LcdPixels{});                 // the frame already held wakes nobody
      exchange.PublishSessions(Sessions(1500, 40));  // nor the same second
      std::this_thread::sleep_for(20ms);
      acted = true;
      c.act(exchange);
    });
    const auto start = std::chrono::steady_clock::now();
    exchange.WaitForNewer(1, 1, 60s);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(acted) << c.what << ": woken before anything new";
    actor.join();
    EXPECT_LT(waited, 30s) << c.what << ": the wait would have lasted a minute";
  }
  FrameExchange quiet;
  const auto start = std::chrono::steady_clock::now();
  quiet.WaitForNewer(0, 0, 30ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms) << "nothing new: the time is up";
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
TEST(FrameExchange, HeldSessionsOutliveNewerOnes) {
  FrameExchange exchange;
  exchange.PublishSessions(Sessions(1000, 40));
  std::shared_ptr<const SessionView> held;
  exchange.CopySessions(held);
  exchange.PublishSessions(Sessions(5000, 12));
  EXPECT_EQ(*held, Sessions(1000, 40));
  std::shared_ptr<const SessionView> newest;
  EXPECT_EQ(exchange.CopySessions(newest), 2u);
  EXPECT_EQ(*newest, Sessions(5000, 12));
}

}  // namespace
}  // namespace qvo
