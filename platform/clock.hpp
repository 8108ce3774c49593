#pragma once
#include <cstdint>

namespace qvo {

struct LocalTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// The local wall-clock time, behind an interface so that tests can fix it.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual LocalTime Now() const = 0;
};

// The operating system's local time.
class SystemClock final : public WallClock {
 public:
  LocalTime Now() const override;
};

// Milliseconds of a steady clock, for timeouts and backoff decisions.
int64_t SteadyMilliseconds();

// Milliseconds of a clock that stands still while the machine is suspended: time played.
int64_t AwakeMilliseconds();

// The awake clock behind an interface so that tests can move it.
class AwakeClock {
 public:
  virtual ~AwakeClock() = default;
  virtual int64_t Milliseconds() const = 0;
};

class SystemAwakeClock final : public AwakeClock {
 public:
  int64_t Milliseconds() const override { return AwakeMilliseconds(); }
};

}  // namespace qvo
