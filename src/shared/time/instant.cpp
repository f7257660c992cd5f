#include "shared/time/instant.h"

#include <date/date.h>

namespace vantoro::time {

static_assert(kEarliestInstant == date::sys_days{date::year{kFirstYear} / 1 / 1});
static_assert(kLatestInstant + std::chrono::nanoseconds{1} ==
              date::sys_days{date::year{kLastYear + 1} / 1 / 1});

namespace {

// Unix seconds or milliseconds beyond this cannot be an instant of the span, and stay far
// from overflowing when they are scaled to nanoseconds.
constexpr std::int64_t kUnixSecondsLimit = 10'000'000'000;

std::optional<Instant> checked(Instant t) {
  if (!in_range(t)) return std::nullopt;
  return t;
}

}  // namespace

std::optional<Instant> checked_add(Instant t, std::chrono::nanoseconds d) {
  if (!in_range(t)) return std::nullopt;
  const std::int64_t base = t.time_since_epoch().count();
  std::int64_t sum = 0;
  if (__builtin_add_overflow(base, d.count(), &sum)) return std::nullopt;
  return checked(Instant{std::chrono::nanoseconds{sum}});
}

std::int64_t to_unix_seconds(Instant t) {
  return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

std::int64_t to_unix_millis(Instant t) {
  return std::chrono::floor<std::chrono::milliseconds>(t).time_since_epoch().count();
}

std::optional<Instant> from_unix_seconds(std::int64_t seconds) {
  if (seconds > kUnixSecondsLimit || seconds < -kUnixSecondsLimit) return std::nullopt;
  return checked(Instant{std::chrono::seconds{seconds}});
}

std::optional<Instant> from_unix_millis(std::int64_t millis) {
  if (millis > kUnixSecondsLimit * 1000 || millis < -kUnixSecondsLimit * 1000) return std::nullopt;
  return checked(Instant{std::chrono::milliseconds{millis}});
}

}  // namespace vantoro::time
