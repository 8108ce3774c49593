#include "platform/clock.hpp"
#include "platform/windows/win32.hpp"

namespace qvo {

LocalTime SystemClock::Now() const {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {local.wHour, local.wMinute, local.wSecond};
}

// The unbiased interrupt time leaves out sleep and hibernation; it counts 100 ns units.
int64_t AwakeMilliseconds() {
  ULONGLONG units = 0;
  QueryUnbiasedInterruptTime(&units);
  return static_cast<int64_t>(units / 10'000);
}

}  // namespace qvo
