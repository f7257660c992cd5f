/*
 * Converts between Instants, Unix counts and durations inside the span from kEarliestInstant to
 * kLatestInstant. Functions that can fail return nothing when the 64-bit nanosecond arithmetic
 * would overflow and, for the instants they produce, when the result leaves the span.
 */
#include "shared/time/instant.h"

#include <date/date.h>

#include <limits>

namespace vantoro::time {

// These compile-time checks tie the header's second counts to the whole-year bounds kFirstYear and
// kLastYear.
static_assert(kEarliestInstant == date::sys_days{date::year{kFirstYear} / 1 / 1});
static_assert(kLatestInstant + std::chrono::nanoseconds{1} ==
              date::sys_days{date::year{kLastYear + 1} / 1 / 1});

namespace {

// The span in whole Unix seconds: the first second and the one after the last. Counts are
// compared against these before they are scaled, since scaling a count from beyond the span
// to nanoseconds overflows and wraps into it.
constexpr std::int64_t kFirstUnixSecond = -9'214'560'000;
constexpr std::int64_t kEndUnixSecond = 9'214'646'400;
constexpr std::int64_t kMillisPerSecond = 1000;

static_assert(Instant{std::chrono::seconds{kFirstUnixSecond}} == kEarliestInstant);
static_assert(Instant{std::chrono::seconds{kEndUnixSecond}} == kLatestInstant + std::chrono::nanoseconds{1});

std::optional<Instant> checked(Instant t) {
  if (!in_range(t)) return std::nullopt;
  return t;
}

}  // namespace

// An out-of-range T is refused even when D would bring the sum back inside the span.
std::optional<Instant> checked_add(Instant t, std::chrono::nanoseconds d) {
  if (!in_range(t)) return std::nullopt;
  const std::int64_t base = t.time_since_epoch().count();
  std::int64_t sum = 0;
  if (__builtin_add_overflow(base, d.count(), &sum)) return std::nullopt;
  return checked(Instant{std::chrono::nanoseconds{sum}});
}

std::optional<std::chrono::nanoseconds> checked_difference(Instant a, Instant b) {
  std::int64_t out = 0;
  // The minimum count is refused too, since its negation does not fit in a signed 64-bit count.
  if (__builtin_sub_overflow(a.time_since_epoch().count(), b.time_since_epoch().count(), &out) ||
      out == std::numeric_limits<std::int64_t>::min()) {
    return std::nullopt;
  }
  return std::chrono::nanoseconds{out};
}

std::int64_t to_unix_seconds(Instant t) {
  // floor rounds toward the past: one nanosecond before the epoch gives -1, where a truncating
  // cast would give 0.
  return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

std::int64_t to_unix_millis(Instant t) {
  return std::chrono::floor<std::chrono::milliseconds>(t).time_since_epoch().count();
}

std::optional<Instant> from_unix_seconds(std::int64_t seconds) {
  // The upper bound is exclusive: kEndUnixSecond is one nanosecond past kLatestInstant.
  if (seconds < kFirstUnixSecond || seconds >= kEndUnixSecond) return std::nullopt;
  return Instant{std::chrono::seconds{seconds}};
}

std::optional<Instant> from_unix_millis(std::int64_t millis) {
  // The millisecond bounds, about 9.2e12, fit easily, and comparing before conversion keeps the
  // scaling to nanoseconds from overflowing.
  if (millis < kFirstUnixSecond * kMillisPerSecond || millis >= kEndUnixSecond * kMillisPerSecond) {
    return std::nullopt;
  }
  return Instant{std::chrono::milliseconds{millis}};
}

}  // namespace vantoro::time
