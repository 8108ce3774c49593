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
  // The same moment as whole seconds since 1970-01-01 00:00 UTC.
  virtual int64_t UnixSeconds() const = 0;
};

// The operating system's local time.
class SystemClock final : public WallClock {
 public:
  LocalTime Now() const override;
  int64_t UnixSeconds() const override;
};

// A date and time of day in the local time zone.
struct CalendarTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  LocalTime time;
};

// The local date and time at a moment given as Unix seconds; all zero if the system cannot
// tell it.
CalendarTime LocalCalendarTime(int64_t unixSeconds);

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
