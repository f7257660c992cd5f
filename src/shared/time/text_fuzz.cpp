// Every text the time readers accept is written in a form that reads back to the same value,
// and every accepted timestamp is the instant its digits name, computed here independently
// and without any risk of overflow: a reader that wraps would still read back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "shared/time/text.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Run {
  std::size_t begin, end;
};

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The nanoseconds since the epoch that an accepted timestamp names. Its numbers stand in
// a fixed order (year, month, day, hours, minutes, seconds, an optional fraction right after
// a dot, an optional offset of hours and minutes), separated by non-digits, except that an
// offset may be four digits in one run.
__int128 independent_nanos(std::string_view text) {
  std::vector<Run> runs;
  for (std::size_t i = 0; i < text.size();) {
    if (!is_digit(text[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    runs.push_back({begin, i});
  }
  const auto value = [&](const Run& r) {
    __int128 v = 0;
    for (std::size_t i = r.begin; i < r.end; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  check(runs.size() >= 6);
  std::size_t next = 6;
  __int128 nanos = 0;
  std::size_t after_seconds = runs[5].end;
  if (after_seconds < text.size() && text[after_seconds] == '.') {
    check(runs.size() > next);
    const Run& f = runs[next++];
    std::int64_t scale = 100'000'000;
    for (std::size_t i = f.begin; i < f.end && scale > 0; ++i, scale /= 10) nanos += (text[i] - '0') * scale;
    after_seconds = f.end;
  }
  __int128 offset = 0;
  if (next < runs.size()) {
    const std::string_view rest = text.substr(after_seconds);
    const bool negative =
        rest.find('-') != std::string_view::npos || rest.find("\u2212") != std::string_view::npos;
    __int128 hours = 0, minutes = 0;
    if (runs[next].end - runs[next].begin == 4) {
      const __int128 v = value(runs[next]);
      hours = v / 100;
      minutes = v % 100;
    } else {
      check(runs.size() == next + 2);
      hours = value(runs[next]);
      minutes = value(runs[next + 1]);
    }
    offset = (hours * 3600 + minutes * 60) * (negative ? -1 : 1);
  }
  const __int128 days =
      days_from_civil(static_cast<std::int64_t>(value(runs[0])), static_cast<std::int64_t>(value(runs[1])),
                      static_cast<std::int64_t>(value(runs[2])));
  const __int128 seconds =
      days * 86'400 + value(runs[3]) * 3600 + value(runs[4]) * 60 + value(runs[5]) - offset;
  return seconds * 1'000'000'000 + nanos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantoro::time;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto t = parse_timestamp(text)) {
    check(in_range(*t));
    check(independent_nanos(text) == t->time_since_epoch().count());
    check(parse_timestamp(format_timestamp(*t)).value_or(kEarliestInstant) == *t);
    check(parse_timestamp(format_time_text(*t)).ok());
    check(parse_timestamp(format_occurrence_time(*t)).ok());
  }
  if (const auto d = parse_date(text)) check(parse_date(format_date(*d)).value_or(Date{}) == *d);
  if (const auto tod = parse_time_of_day(text)) {
    check(parse_time_of_day(format_time_of_day(*tod)).value_or(TimeOfDay{}) == *tod);
  }
  return 0;
}
