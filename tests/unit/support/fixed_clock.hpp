#pragma once
#include "platform/clock.hpp"

namespace qvo::test {

// A wall clock that shows the time it was given.
class FixedClock final : public WallClock {
 public:
  explicit FixedClock(LocalTime time = {12, 0, 0}) : time_(time) {}
  LocalTime Now() const override { return time_; }
  int64_t UnixSeconds() const override { return unixSeconds_; }
  void Set(LocalTime time) { time_ = time; }
  void SetUnixSeconds(int64_t seconds) { unixSeconds_ = seconds; }

 private:
  LocalTime time_;
  int64_t unixSeconds_ = 1797538503;  // 2026-12-17T20:15:03Z
};

// An awake clock that stands where it is put.
class FixedAwakeClock final : public AwakeClock {
 public:
  int64_t Milliseconds() const override { return milliseconds; }
  int64_t milliseconds = 0;
};

}  // namespace qvo::test
