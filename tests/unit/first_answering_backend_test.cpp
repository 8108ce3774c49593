#include "lcd/backends/first_answering_backend.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lcd/lcd_sdk.hpp"
#include "support/fake_backend.hpp"

namespace qvo {
namespace {

using Names = std::vector<std::string>;
using test::FakeBackend;

// Two fake managers behind the backend, in that order, and a clock the test moves.
struct TwoManagers {
  explicit TwoManagers(int64_t retryGapMs = FirstAnsweringBackend::kRetryGapMs) {
    auto one = std::make_unique<FakeBackend>();
    auto two = std::make_unique<FakeBackend>();
    first = one.get();
    second = two.get();
    std::vector<std::unique_ptr<LcdBackend>> candidates;
    candidates.push_back(std::move(one));
    candidates.push_back(std::move(two));
    backend = std::make_unique<FirstAnsweringBackend>(
        std::move(candidates), [this] { return now; }, retryGapMs);
  }
  void Forget() {
    first->calls.clear();
    second->calls.clear();
  }

  FakeBackend* first = nullptr;
  FakeBackend* second = nullptr;
  int64_t now = 1000;
  std::unique_ptr<FirstAnsweringBackend> backend;
  LcdBitmap frame;
};

struct FallbackCase {
  const char* what;
  uint32_t firstStart, firstOpen, secondStart, secondOpen;
  uint32_t start, open, show;  // what the backend answers
  Names firstCalls, secondCalls;
};

TEST(FirstAnsweringBackend, TheFirstManagerThatStartsAndOpensTheScreenServesIt) {
  const FallbackCase cases[] = {
      {"the first answers", 0, 0, 0, 0, 0, 0, 0, {"start", "open", "show"}, {}},
      {"the first is not there", 1722, 0, 0, 0, 0, 0, 0, {"start"}, {"start", "open", "show"}},
      {"the first cannot open the screen",
       0,
       1062,
       0,
       0,
       0,
       0,
       0,
       {"start", "open", "stop"},
       {"start", "open", "show"}},
      {"neither can open it",
       0,
       1062,
       0,
       29,
       0,
       29,
       1062,
       {"start", "open", "stop"},
       {"start", "open", "stop"}},
      {"the first cannot open and the second is not there",
       0,
       1062,
       1722,
       0,
       0,
       1062,
       1062,
       {"start", "open", "stop"},
       {"start"}},
      {"none is there", 1722, 0, 1722, 0, 1722, 1722, 1062, {"start"}, {"start"}},
  };
  for (const FallbackCase& c : cases) {
    TwoManagers managers;
    managers.first->startResult = c.firstStart;
    managers.first->openResult = c.firstOpen;
    managers.second->startResult = c.secondStart;
    managers.second->openResult = c.secondOpen;
    FirstAnsweringBackend& backend = *managers.backend;

    EXPECT_EQ(backend.Start(), c.start) << c.what;
    if (c.start == kLcdSuccess) {
      EXPECT_EQ(backend.OpenScreen("Applet"), c.open) << c.what;
    }
    EXPECT_EQ(backend.ShowFrame(managers.frame), c.show) << c.what;

    EXPECT_EQ(managers.first->calls, c.firstCalls) << c.what;
    EXPECT_EQ(managers.second->calls, c.secondCalls) << c.what;
  }
}

TEST(FirstAnsweringBackend, AfterAFailureNoManagerIsAskedAgainForFiveSeconds) {
  for (const bool failAtOpen : {false, true}) {
    SCOPED_TRACE(failAtOpen ? "the screen could not be opened" : "no manager started");
    TwoManagers managers;
    FirstAnsweringBackend& backend = *managers.backend;
    managers.first->startResult = failAtOpen ? 0 : 1722;
    managers.first->openResult = 1062;
    managers.second->startResult = 1722;
    if (failAtOpen) {
      ASSERT_EQ(backend.Start(), 0u);
      ASSERT_EQ(backend.OpenScreen("Applet"), 1062u);
    } else {
      ASSERT_EQ(backend.Start(), 1722u);
    }
    managers.Forget();

    managers.now += FirstAnsweringBackend::kRetryGapMs - 1;
    EXPECT_EQ(backend.Start(), 1722u);
    EXPECT_TRUE(managers.first->calls.empty());
    EXPECT_TRUE(managers.second->calls.empty());

    managers.now += 1;
    managers.first->startResult = 0;
    managers.first->openResult = 0;
    EXPECT_EQ(backend.Start(), 0u);
    EXPECT_EQ(backend.OpenScreen("Applet"), 0u);
    EXPECT_EQ(managers.first->calls, (Names{"start", "open"}));
  }
}

// Managers that are cheap to ask (a local daemon) may be asked again at once.
TEST(FirstAnsweringBackend, WithoutAGapTheNextStartAsksAgainAtOnce) {
  TwoManagers managers(0);
  FirstAnsweringBackend& backend = *managers.backend;
  managers.first->startResult = 1722;
  managers.second->startResult = 1722;
  ASSERT_EQ(backend.Start(), 1722u);
  managers.Forget();

  managers.second->startResult = 0;
  EXPECT_EQ(backend.Start(), 0u);
  EXPECT_EQ(managers.first->calls, (Names{"start"}));
  EXPECT_EQ(managers.second->calls, (Names{"start"}));
}

// The second manager lost its device (1167): the first, which did not answer at start, is
// asked once per gap and takes the screen when it answers; a loss of the first asks no one.
TEST(FirstAnsweringBackend, AnEarlierManagerTakesOverFromOneThatLostItsDevice) {
  TwoManagers managers;
  FirstAnsweringBackend& backend = *managers.backend;
  managers.first->startResult = 1722;
  ASSERT_EQ(backend.Start(), 0u);
  ASSERT_EQ(backend.OpenScreen("Applet"), 0u);
  managers.second->showResult = kLcdNotConnected;
  managers.Forget();

  EXPECT_EQ(backend.ShowFrame(managers.frame), kLcdNotConnected);
  managers.now += FirstAnsweringBackend::kRetryGapMs - 1;
  EXPECT_EQ(backend.ShowFrame(managers.frame), kLcdNotConnected);
  EXPECT_EQ(managers.first->calls, (Names{"start"})) << "asked once in a gap";

  managers.first->startResult = 0;
  managers.now += 1;
  managers.Forget();
  EXPECT_EQ(backend.ShowFrame(managers.frame), 0u);
  EXPECT_EQ(managers.first->calls, (Names{"start", "open", "show"}));
  EXPECT_EQ(managers.first->openedAs, "Applet");
  EXPECT_EQ(managers.second->calls, (Names{"show", "close", "stop"}));

  managers.first->showResult = kLcdNotConnected;
  managers.now += FirstAnsweringBackend::kRetryGapMs;
  managers.Forget();
  EXPECT_EQ(backend.ShowFrame(managers.frame), kLcdNotConnected);
  EXPECT_TRUE(managers.second->calls.empty()) << "a later manager never takes over this way";
}

TEST(FirstAnsweringBackend, StopStopsTheManagerInUseAndLeavesNoneActive) {
  TwoManagers managers;
  FirstAnsweringBackend& backend = *managers.backend;
  managers.first->startResult = 1722;
  managers.second->buttonWord = 4;
  ASSERT_EQ(backend.Start(), 0u);
  ASSERT_EQ(backend.OpenScreen("Applet"), 0u);
  uint32_t word = 0;
  EXPECT_EQ(backend.ReadButtons(word), 0u);
  EXPECT_EQ(word, 4u);
  managers.Forget();

  backend.Stop();
  EXPECT_EQ(managers.second->calls, (Names{"stop"}));
  EXPECT_TRUE(managers.first->calls.empty());

  word = 0;
  EXPECT_EQ(backend.ReadButtons(word), 1062u);
  EXPECT_EQ(backend.BringToFront(), 1062u);
  EXPECT_EQ(backend.ShowFrame(managers.frame), 1062u);
  backend.CloseScreen();
  backend.Stop();
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(managers.second->calls, (Names{"stop"})) << "nothing reaches a stopped manager";
}

}  // namespace
}  // namespace qvo
