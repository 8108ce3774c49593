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

}  // namespace qvo::test
