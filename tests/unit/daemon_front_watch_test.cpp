#include "lcd/backends/daemon_front_watch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qvo {
namespace {

// One pass: the daemon's answer that arrived before it, if any, and the time of the pass.
struct Pass {
  int64_t at;
  std::optional<char> answer;
};

struct FrontCase {
  const char* name;
  std::vector<Pass> passes;
  std::string sent;  // every command sent, in order
};

std::string CommandsSent(const std::vector<Pass>& passes) {
  DaemonFrontWatch watch;
  watch.Connected(0);
  std::string sent;
  for (const Pass& pass : passes) {
    if (pass.answer) watch.TakeAnswer(*pass.answer);
    if (const char command = watch.Next(pass.at); command != 0) sent.push_back(command);
  }
  return sent;
}

TEST(DaemonFrontWatch, TakesTheFrontBackOnlyWhileTheDaemonMayStillBeLoading) {
  const FrontCase cases[] = {
      {"in front and not chosen: keeps asking, never takes",
       {{0, {}}, {100, '1'}, {200, '\0'}, {400, {}}, {500, '1'}},
       "vuvu"},
      {"a screen registered after it took the front: taken back once",
       {{0, {}}, {100, '1'}, {300, '\0'}, {400, '0'}},
       "vuvp"},
      {"not in front at the first question: taken at once", {{0, {}}, {100, '0'}}, "vp"},
      {"lost a second time: the front is taken only once a connection",
       {{0, {}}, {300, '0'}, {400, {}}, {700, '0'}, {800, {}}},
       "vpvv"},
      {"the player chose this screen with L1: no more questions",
       {{0, {}}, {100, '1'}, {200, '\1'}, {400, {}}, {5000, {}}},
       "vu"},
      {"the player's choice told as a digit", {{0, {}}, {100, '1'}, {200, '1'}, {400, {}}}, "vu"},
      {"an answer that never comes is asked again after a second",
       {{0, {}}, {500, {}}, {999, {}}, {1000, {}}},
       "vv"},
      {"after the settling time: nothing, whatever comes late",
       {{0, {}}, {5001, '0'}, {6000, {}}},
       "v"},
  };
  for (const FrontCase& test : cases) {
    EXPECT_EQ(CommandsSent(test.passes), test.sent) << test.name;
  }
}

TEST(DaemonFrontWatch, EveryConnectionStartsAFreshWatch) {
  DaemonFrontWatch watch;
  watch.Connected(0);
  EXPECT_EQ(watch.Next(0), 'v');
  watch.TakeAnswer('0');
  EXPECT_EQ(watch.Next(100), 'p');
  EXPECT_EQ(watch.Next(9000), 0);
  EXPECT_FALSE(watch.Watching());

  watch.Connected(10000);
  EXPECT_TRUE(watch.Watching());
  EXPECT_EQ(watch.Next(10000), 'v');
  watch.TakeAnswer('0');
  EXPECT_EQ(watch.Next(10100), 'p') << "a reconnection may take the front once again";
}

}  // namespace
}  // namespace qvo
