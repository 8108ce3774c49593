/*
 * Writes the log's times as text: UTC for the rows, and a start time already split into its parts
 * for the file name.
 */
#include "app/log_time_texts.hpp"

#include <chrono>
#include <cstdio>

namespace qvo {

std::string IsoUtcTime(int64_t unixSeconds) {
  using namespace std::chrono;
  const sys_seconds moment{seconds{unixSeconds}};
  // Rounding down, not towards zero, keeps the time of day positive before 1970: -1 gives
  // 1969-12-31T23:59:59Z.
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss time{moment - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::string LogFileName(const CalendarTime& started) {
  char name[64];
  // Padding with zeros gives the parts a fixed width, so names sorted as text are in order of
  // start time.
  std::snprintf(name, sizeof name, "qvo-lcd-%04d%02d%02d-%02d%02d%02d.csv", started.year,
                started.month, started.day, started.time.hour, started.time.minute,
                started.time.second);
  return name;
}

}  // namespace qvo
