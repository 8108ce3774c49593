#ifndef __linux__
#error "clock_linux.cpp is the Linux implementation"
#endif
#include <ctime>

#include "platform/clock.hpp"

namespace qvo {

LocalTime SystemClock::Now() const { return LocalCalendarTime(UnixSeconds()).time; }

int64_t SystemClock::UnixSeconds() const { return std::time(nullptr); }

CalendarTime LocalCalendarTime(int64_t unixSeconds) {
  const auto moment = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (!localtime_r(&moment, &local)) return {};
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          {local.tm_hour, local.tm_min, local.tm_sec}};
}

// CLOCK_MONOTONIC stops during a suspend; CLOCK_BOOTTIME would count it.
int64_t AwakeMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace qvo
