#pragma once

#include <string>
#include <string_view>

#include "shared/result.h"
#include "shared/time/civil.h"
#include "shared/time/instant.h"

namespace vantoro::time {

// The messages of the time readers; the JSON readers add their position to them.
inline constexpr std::string_view kOutOfRangeMessage = "input is out of range";
inline constexpr std::string_view kInvalidMessage = "input contains invalid characters";
inline constexpr std::string_view kTooShortMessage = "premature end of input";
inline constexpr std::string_view kTrailingMessage = "trailing input";

// An RFC 3339 date and time with any offset below 24 hours, converted to UTC: a date, "T",
// "t" or one blank, hours:minutes:seconds with an optional fraction (digits beyond the
// ninth are skipped), then "Z", "z", "UTC" in any case or a signed offset (hours and minutes,
// with or without a colon). Blanks may stand before each number and around the offset.
// Instants outside kEarliestInstant..kLatestInstant are out of range.
Result<Instant> parse_timestamp(std::string_view text);

// Year (one to four digits), month and day joined by "-"; the day must exist.
Result<Date> parse_date(std::string_view text);

// Hours and minutes, optionally seconds with a fraction; second 60 is a leap second.
Result<TimeOfDay> parse_time_of_day(std::string_view text);

// The writers below write instants beyond kEarliestInstant..kLatestInstant as the span's end.

// Record timestamps: UTC, "Z", a fraction only when not zero (3, 6 or 9 digits, the fewest
// that show it exactly). 2025-03-10T07:30:00Z, 2025-03-10T07:30:00.250Z.
std::string format_timestamp(Instant t);

// The time text of facts, lesson starts and replies: exactly three fraction digits and "Z"
// (2025-03-10T07:30:00.000Z), rounded toward the past.
std::string format_time_text(Instant t);

// Schedule occurrences: exactly six fraction digits and "Z" (2025-03-31T06:00:00.000000Z).
std::string format_occurrence_time(Instant t);

// 2025-03-30: four-digit year, two-digit month and day.
std::string format_date(Date d);

// 08:00:00, 08:00:30.250, a leap second as second 60.
std::string format_time_of_day(TimeOfDay t);

}  // namespace vantoro::time
