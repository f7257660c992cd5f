#include "service/lessons/lesson_time.h"

#include "shared/time/text.h"

namespace vantoro::service {

time::Instant instant_or_earliest(std::string_view text) {
  Result<time::Instant> parsed = time::parse_timestamp(text);
  return parsed ? *parsed : time::kEarliestInstant;
}

std::int64_t whole_seconds_between(time::Instant from, time::Instant to) {
  // The span's ends lie further apart than 64 bits of nanoseconds reach.
  const __int128 nanos =
      static_cast<__int128>(to.time_since_epoch().count()) - from.time_since_epoch().count();
  return static_cast<std::int64_t>(nanos / 1'000'000'000);
}

}  // namespace vantoro::service
