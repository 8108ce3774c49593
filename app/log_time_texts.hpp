#pragma once
#include <cstdint>
#include <string>

#include "platform/clock.hpp"

namespace qvo {

// A moment in ISO 8601, UTC, to the second: "2026-12-17T20:15:03Z".
std::string IsoUtcTime(int64_t unixSeconds);

// The log's file name for a run started at a local time: "qvo-lcd-20261217-211503.csv".
std::string LogFileName(const CalendarTime& started);

}  // namespace qvo
