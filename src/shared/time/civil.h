#pragma once

#include <date/date.h>

#include <compare>
#include <cstdint>

namespace vantoro::time {

// A proleptic Gregorian calendar date without a time zone.
using Date = date::year_month_day;

inline constexpr std::uint32_t kSecondsPerDay = 86'400;
inline constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

// A time of day: seconds after midnight and nanoseconds. A leap second is second 59 of its
// minute with one extra second of nanoseconds (kNanosPerSecond and above).
struct TimeOfDay {
  std::uint32_t seconds = 0;
  std::uint32_t nanos = 0;

  auto operator<=>(const TimeOfDay&) const = default;
};

// A date and a time of day on a zone's wall clock.
struct LocalDateTime {
  Date date;
  TimeOfDay time;
};

// 1 = Monday through 7 = Sunday.
inline unsigned iso_weekday(Date d) { return date::weekday{date::sys_days{d}}.iso_encoding(); }

}  // namespace vantoro::time
