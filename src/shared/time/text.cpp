/*
 * Reads loose RFC 3339 timestamps, dates and times of day into Instant, Date and TimeOfDay values,
 * and writes them back in fixed forms. Each reader drives one Cursor through small scanners in
 * text order: date, separator, hour and minute, seconds and fraction, then offset. Each scanner
 * returns the first Fault it meets. A field's range is checked right after its number is read.
 * Checks that need the whole value (a real calendar day, the offset bound, the span of Instant)
 * run only once the text has been read to its end. The writers append fixed-width fields, and a
 * leap second travels as second 59 plus one extra second of nanoseconds.
 */
#include "shared/time/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "shared/time/scan.h"

namespace vantoro::time {

namespace {

constexpr std::uint32_t kMaxHour = 23;
constexpr std::uint32_t kMaxMinute = 59;
// Second 60 is accepted as a leap second; make_time_of_day folds it into second 59.
constexpr std::uint32_t kLeapSecond = 60;
constexpr std::uint32_t kMaxMonth = 12;
constexpr std::uint32_t kMaxDay = 31;
constexpr int kYearDigits = 4;
constexpr int kFieldDigits = 2;
constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kSecondsPerMinute = 60;
// An offset must lie strictly inside one day either way, so +23:59 passes and +24:00 (86400) is
// refused.
constexpr std::int64_t kOffsetLimitSeconds = 24 * kSecondsPerHour;

// The numbers as scanned, before any check that the day exists in its month.
struct CivilDate {
  std::uint32_t year = 0, month = 0, day = 0;
};

// Year, "-", month, "-", day; blanks may stand before each number and before each "-".
Fault scan_date(Cursor& c, CivilDate& d) {
  if (Fault f = c.number(kYearDigits, d.year); f != Fault::kNone) return f;
  if (Fault f = c.literal('-'); f != Fault::kNone) return f;
  if (Fault f = c.number(kFieldDigits, d.month); f != Fault::kNone) return f;
  // Only the bounds 1..12 and 1..31 are checked here; month lengths and leap years are left to
  // valid_date.
  if (d.month < 1 || d.month > kMaxMonth) return Fault::kOutOfRange;
  if (Fault f = c.literal('-'); f != Fault::kNone) return f;
  if (Fault f = c.number(kFieldDigits, d.day); f != Fault::kNone) return f;
  if (d.day < 1 || d.day > kMaxDay) return Fault::kOutOfRange;
  return Fault::kNone;
}

// Hours ":" minutes.
Fault scan_hour_minute(Cursor& c, std::uint32_t& hour, std::uint32_t& minute) {
  if (Fault f = c.number(kFieldDigits, hour); f != Fault::kNone) return f;
  if (hour > kMaxHour) return Fault::kOutOfRange;
  if (Fault f = c.literal(':'); f != Fault::kNone) return f;
  if (Fault f = c.number(kFieldDigits, minute); f != Fault::kNone) return f;
  if (minute > kMaxMinute) return Fault::kOutOfRange;
  return Fault::kNone;
}

// ":" seconds, then "." and a fraction when a dot follows.
Fault scan_seconds(Cursor& c, std::uint32_t& second, std::uint32_t& nanos) {
  if (Fault f = c.literal(':'); f != Fault::kNone) return f;
  if (Fault f = c.number(kFieldDigits, second); f != Fault::kNone) return f;
  if (second > kLeapSecond) return Fault::kOutOfRange;
  // Reset so that a seconds part without a dot yields no fraction.
  nanos = 0;
  if (c.peek_is('.')) {
    c.advance(1);
    return c.fraction(nanos);
  }
  return Fault::kNone;
}

// Second 60 becomes second 59 plus kNanosPerSecond. So 23:59:60.5 gives seconds 86399 and nanos
// 1,500,000,000, which sorts after 59.9 and before the next minute.
TimeOfDay make_time_of_day(std::uint32_t hour, std::uint32_t minute, std::uint32_t second,
                           std::uint32_t nanos) {
  if (second == kLeapSecond) {
    second -= 1;
    nanos += kNanosPerSecond;
  }
  return TimeOfDay{static_cast<std::uint32_t>(hour * kSecondsPerHour + minute * kSecondsPerMinute + second),
                   nanos};
}

// ok() adds month lengths and leap years to the bounds already checked, so 2024-02-29 passes while
// 2025-02-30 and 2025-04-31 fail.
std::optional<Date> valid_date(const CivilDate& d) {
  Date ymd{date::year{static_cast<int>(d.year)}, date::month{d.month}, date::day{d.day}};
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

// The offset after a timestamp: "Z", "z", "UTC" in any case, or a sign ("+", "-" or U+2212),
// two-digit hours, any run of colons and blanks, two-digit minutes.
Fault scan_offset(Cursor& c, std::int64_t& offset_seconds) {
  offset_seconds = 0;
  if (c.take_ascii_case_insensitive("UTC")) return Fault::kNone;
  // Text that ends right after the seconds has no offset, and that counts as too short rather than
  // invalid.
  if (c.empty()) return Fault::kTooShort;
  if (c.peek_is('Z') || c.peek_is('z')) {
    c.advance(1);
    return Fault::kNone;
  }
  bool negative = false;
  if (c.peek_is('+')) {
    c.advance(1);
  } else if (c.peek_is('-')) {
    negative = true;
    c.advance(1);
  } else if (c.take("\u2212")) {
    negative = true;
  } else {
    return Fault::kInvalid;
  }
  std::uint32_t hours = 0, minutes = 0;
  if (Fault f = c.two_digits(hours, 9); f != Fault::kNone) return f;
  c.skip_colons_and_space();
  if (Fault f = c.two_digits(minutes, 5); f != Fault::kNone) return f;
  // Example: -02:00 gives -7200; parse_timestamp subtracts it, so 05:00 local becomes 07:00 UTC.
  offset_seconds = static_cast<std::int64_t>(hours) * kSecondsPerHour + minutes * kSecondsPerMinute;
  if (negative) offset_seconds = -offset_seconds;
  return Fault::kNone;
}

// Only the last two decimal digits of V are written, so callers pass values below 100.
void append_two(std::string& out, unsigned v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

void append_date(std::string& out, Date d) {
  std::array<char, 16> buf{};
  // %04d pads small years, so year 1 is written 0001-; the returned length bounds what is
  // appended.
  const int n = std::snprintf(buf.data(), buf.size(), "%04d-", static_cast<int>(d.year()));
  out.append(buf.data(), static_cast<std::size_t>(n));
  append_two(out, static_cast<unsigned>(d.month()));
  out.push_back('-');
  append_two(out, static_cast<unsigned>(d.day()));
}

// DIGITS fraction digits of NANOS after a dot; 0 means the fewest of 3, 6 or 9 that show
// NANOS exactly, and nothing at all when NANOS is zero.
void append_fraction(std::string& out, std::uint32_t nanos, int digits) {
  if (digits == 0) {
    if (nanos == 0) return;
    // Example: 250,000,000 divides by 1,000,000 and takes 3 digits, 123,456,000 takes 6, and 10
    // takes 9.
    digits = nanos % 1'000'000 == 0 ? 3 : nanos % 1'000 == 0 ? 6 : 9;
  }
  std::array<char, 16> buf{};
  // Nine zero-padded digits make a prefix a truncation toward the past: with 3 digits, 123,456,000
  // becomes .123.
  std::snprintf(buf.data(), buf.size(), "%09u", static_cast<unsigned>(nanos));
  out.push_back('.');
  out.append(buf.data(), static_cast<std::size_t>(digits));
}

// A count below 86400 keeps every field at two digits; 27000 writes 07:30:00.
void append_clock(std::string& out, std::uint32_t seconds_of_day, std::uint32_t nanos, int digits) {
  append_two(out, seconds_of_day / 3600);
  out.push_back(':');
  append_two(out, seconds_of_day / 60 % 60);
  out.push_back(':');
  append_two(out, seconds_of_day % 60);
  append_fraction(out, nanos, digits);
}

std::string format_instant(Instant t, int digits) {
  // An instant beyond the span (only arithmetic can make one) is written as the span's end, so
  // that every written text reads back.
  t = std::clamp(t, kEarliestInstant, kLatestInstant);
  // floor, not truncation: for 1969-12-31T23:59:59.999999999 the day is 1969-12-31 and
  // since_midnight stays positive.
  const auto day = std::chrono::floor<date::days>(t);
  const auto since_midnight = t - day;
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_midnight);
  std::string out;
  out.reserve(32);
  append_date(out, Date{day});
  out.push_back('T');
  append_clock(out, static_cast<std::uint32_t>(seconds.count()),
               static_cast<std::uint32_t>((since_midnight - seconds).count()), digits);
  out.push_back('Z');
  return out;
}

// Digit counts for append_fraction; 0 asks for the shortest exact fraction.
constexpr int kShortestFraction = 0;
constexpr int kMillisDigits = 3;
constexpr int kMicrosDigits = 6;

}  // namespace

Result<Instant> parse_timestamp(std::string_view text) {
  Cursor c{text};
  CivilDate d;
  if (Fault f = scan_date(c, d); f != Fault::kNone) return fault_error(f);
  // A date alone is too short for a timestamp, and any character other than T, t or a blank is
  // invalid.
  if (c.empty()) return fault_error(Fault::kTooShort);
  if (!(c.peek_is('T') || c.peek_is('t') || c.peek_is(' '))) return fault_error(Fault::kInvalid);
  c.advance(1);
  std::uint32_t hour = 0, minute = 0, second = 0, nanos = 0;
  if (Fault f = scan_hour_minute(c, hour, minute); f != Fault::kNone) return fault_error(f);
  if (Fault f = scan_seconds(c, second, nanos); f != Fault::kNone) return fault_error(f);
  c.skip_space();
  std::int64_t offset = 0;
  if (Fault f = scan_offset(c, offset); f != Fault::kNone) return fault_error(f);
  c.skip_space();
  // Nothing may follow the offset and its blanks, so +01:00:00 leaves :00 as trailing input.
  if (!c.empty()) return fault_error(Fault::kTrailing);

  const std::optional<Date> ymd = valid_date(d);
  // Checked only after the whole text is read, so syntax faults are reported first.
  if (!ymd || offset >= kOffsetLimitSeconds || offset <= -kOffsetLimitSeconds) {
    return fault_error(Fault::kOutOfRange);
  }
  // Whole seconds first: years up to 9999 fit easily, nanoseconds might not.
  const TimeOfDay tod = make_time_of_day(hour, minute, second, nanos);
  // Example: 2025-01-01T00:30:00+23:59 gives that day's seconds plus 1800 minus 86340, which is
  // 2024-12-31T00:31:00 UTC.
  const std::int64_t unix_seconds =
      static_cast<std::int64_t>(date::sys_days{*ymd}.time_since_epoch().count()) * kSecondsPerDay +
      tod.seconds - offset;
  // from_unix_seconds refuses counts outside the span before they are scaled, so far-off years
  // cannot wrap into it.
  const std::optional<Instant> whole = from_unix_seconds(unix_seconds);
  if (!whole) return fault_error(Fault::kOutOfRange);
  // The fraction can reach almost two seconds for a leap second; 2016-12-31T23:59:60.5Z lands on
  // 2017-01-01T00:00:00.5.
  const std::optional<Instant> t = checked_add(*whole, std::chrono::nanoseconds{tod.nanos});
  if (!t) return fault_error(Fault::kOutOfRange);
  return *t;
}

// Unlike parse_timestamp, this allows blanks after the date; anything else there is trailing
// input.
Result<Date> parse_date(std::string_view text) {
  Cursor c{text};
  CivilDate d;
  if (Fault f = scan_date(c, d); f != Fault::kNone) return fault_error(f);
  c.skip_space();
  if (!c.empty()) return fault_error(Fault::kTrailing);
  const std::optional<Date> ymd = valid_date(d);
  if (!ymd) return fault_error(Fault::kOutOfRange);
  return *ymd;
}

Result<TimeOfDay> parse_time_of_day(std::string_view text) {
  Cursor c{text};
  std::uint32_t hour = 0, minute = 0, second = 0, nanos = 0;
  if (Fault f = scan_hour_minute(c, hour, minute); f != Fault::kNone) return fault_error(f);
  // The seconds are optional: a seconds part that does not scan is left in the text, where it
  // is trailing input. A number outside its range is reported as such.
  Cursor before_seconds = c;
  // Example: 08:00:61 is reported as out of range, while 08:00: and 08:00:30. rewind to before the
  // colon and fail as trailing input.
  if (Fault f = scan_seconds(c, second, nanos); f != Fault::kNone) {
    if (f == Fault::kOutOfRange) return fault_error(f);
    c = before_seconds;
    second = 0;
    nanos = 0;
  }
  c.skip_space();
  if (!c.empty()) return fault_error(Fault::kTrailing);
  // Seconds that are absent stay zero, so 8:00 equals 08:00:00.000.
  return make_time_of_day(hour, minute, second, nanos);
}

std::string format_timestamp(Instant t) { return format_instant(t, kShortestFraction); }

// The three digits cut the fraction rather than round it: .123456 becomes .123.
std::string format_time_text(Instant t) { return format_instant(t, kMillisDigits); }

std::string format_occurrence_time(Instant t) { return format_instant(t, kMicrosDigits); }

std::string format_date(Date d) {
  std::string out;
  append_date(out, d);
  return out;
}

std::string format_time_of_day(TimeOfDay t) {
  std::string out;
  // Nanos of a second or more arise only from a leap second.
  if (t.nanos < kNanosPerSecond) {
    append_clock(out, t.seconds, t.nanos, kShortestFraction);
    return out;
  }
  // Second 59 with an extra second of nanoseconds is the leap second 60 of that minute.
  append_clock(out, t.seconds, t.nanos - kNanosPerSecond, kShortestFraction);
  // Positions 6 and 7 hold the seconds digits of the HH:MM:SS that append_clock writes first.
  // 23:59:60.5 arrives as 86399 and 1,500,000,000, is written as 23:59:59.500, and becomes
  // 23:59:60.500.
  out[6] = '6';
  out[7] = '0';
  return out;
}

}  // namespace vantoro::time
