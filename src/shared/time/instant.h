#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vantoro::time {

// The one instant type of the system: UTC with nanosecond resolution. It is a plain
// std::chrono time point, so durations, comparisons and arithmetic work as usual.
using Instant = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// The span every reader accepts and every writer can write. The signed 64-bit nanosecond
// count reaches from 1677-09-21 to 2262-04-11; the span is kept to whole years inside it so
// that arithmetic near its ends has room, and so that its first instant (a whole second)
// reads back exactly from every text form, whatever number of fraction digits the form has.
inline constexpr int kFirstYear = 1678;
inline constexpr int kLastYear = 2261;

// 1678-01-01T00:00:00Z: the earliest representable time. Texts that do not parse where a
// time is needed count as this instant.
inline constexpr Instant kEarliestInstant{std::chrono::seconds{-9214560000}};
// 2261-12-31T23:59:59.999999999Z.
inline constexpr Instant kLatestInstant{std::chrono::seconds{9214646400} - std::chrono::nanoseconds{1}};

inline constexpr bool in_range(Instant t) { return t >= kEarliestInstant && t <= kLatestInstant; }

// T plus D, or nothing when the sum leaves the representable span.
std::optional<Instant> checked_add(Instant t, std::chrono::nanoseconds d);
// A minus B, or nothing when it or its negation does not fit in nanoseconds (instants centuries apart).
std::optional<std::chrono::nanoseconds> checked_difference(Instant a, Instant b);

// Whole Unix seconds of T, rounded toward the past.
std::int64_t to_unix_seconds(Instant t);
// Whole Unix milliseconds of T, rounded toward the past.
std::int64_t to_unix_millis(Instant t);
// The instant of Unix time SECONDS, or nothing outside the representable span.
std::optional<Instant> from_unix_seconds(std::int64_t seconds);
std::optional<Instant> from_unix_millis(std::int64_t millis);

}  // namespace vantoro::time
