#include "platform/clock.hpp"
#include "platform/windows/win32.hpp"

namespace qvo {
namespace {

// FILETIME counts 100 ns steps since 1601-01-01 UTC.
constexpr int64_t kUnixEpochInFileTime = 116444736000000000;
constexpr int64_t kFileTimeStepsPerSecond = 10000000;

FILETIME FileTimeOf(int64_t unixSeconds) {
  const auto steps =
      static_cast<uint64_t>(unixSeconds * kFileTimeStepsPerSecond + kUnixEpochInFileTime);
  return {static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
}

}  // namespace

LocalTime SystemClock::Now() const {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {local.wHour, local.wMinute, local.wSecond};
}

int64_t SystemClock::UnixSeconds() const {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const int64_t steps =
      static_cast<int64_t>((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
  return (steps - kUnixEpochInFileTime) / kFileTimeStepsPerSecond;
}

CalendarTime LocalCalendarTime(int64_t unixSeconds) {
  const FILETIME moment = FileTimeOf(unixSeconds);
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  if (!FileTimeToSystemTime(&moment, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return {};
  }
  return {local.wYear, local.wMonth, local.wDay, {local.wHour, local.wMinute, local.wSecond}};
}

// The unbiased interrupt time leaves out sleep and hibernation; it counts 100 ns units.
int64_t AwakeMilliseconds() {
  ULONGLONG units = 0;
  QueryUnbiasedInterruptTime(&units);
  return static_cast<int64_t>(units / 10'000);
}

}  // namespace qvo
