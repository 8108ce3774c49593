// The clock of time played is the one a suspend stops: CLOCK_MONOTONIC, not CLOCK_BOOTTIME.
// (On a machine that was never suspended the two agree up to the boot's own offset.)
#include <gtest/gtest.h>
#include <time.h>

#include "platform/clock.hpp"

namespace qvo {
namespace {

int64_t MillisecondsOf(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

TEST(AwakeClock, IsTheMonotonicClockWhichASuspendStops) {
  const int64_t monotonicBefore = MillisecondsOf(CLOCK_MONOTONIC);
  const int64_t awake = AwakeMilliseconds();
  const int64_t monotonicAfter = MillisecondsOf(CLOCK_MONOTONIC);
  EXPECT_GE(awake, monotonicBefore);
  EXPECT_LE(awake, monotonicAfter);
}

}  // namespace
}  // namespace qvo
