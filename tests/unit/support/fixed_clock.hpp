#pragma once
#include "platform/clock.hpp"

namespace qvo::test {

// A wall clock that shows the time it was given.
class FixedClock final : public WallClock {
 public:
  explicit FixedClock(LocalTime time = {12, 0, 0}) : time_(time) {}
  LocalTime Now() const override { return time_; }
  void Set(LocalTime time) { time_ = time; }

 private:
  LocalTime time_;
};

// An awake clock that stands where it is put.
class FixedAwakeClock final : public AwakeClock {
 public:
  int64_t Milliseconds() const override { return milliseconds; }
  int64_t milliseconds = 0;
};

}  // namespace qvo::test
