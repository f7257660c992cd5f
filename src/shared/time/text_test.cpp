/*
 * Table tests for the time readers and writers, and for the Unix-count and checked-add helpers of
 * Instant. Most tables pair an input with either the text the matching writer produces for the
 * parsed value or the reader's error message, so each row checks both parsing and writing. Edge
 * rows sit at the span ends, 1678-01-01 and 2261-12-31T23:59:59.999999999. Others use counts whose
 * scaling to nanoseconds would wrap a signed 64-bit number, or instants just past the span, to
 * show that such values are refused rather than landing inside it.
 */
#include "shared/time/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vantoro::time {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The same words as the header's message constants, written out here; rewording a message there
// therefore fails these tables.
constexpr const char* kOutOfRange = "input is out of range";
constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kTooShort = "premature end of input";
constexpr const char* kTrailing = "trailing input";

// Hours, minutes and seconds are added as durations, so values past their field's range carry into
// the next unit.
Instant utc(int y, unsigned m, unsigned d, int h = 0, int min = 0, int s = 0, nanoseconds ns = {}) {
  return Instant{date::sys_days{date::year{y} / m / d}} + std::chrono::hours{h} + std::chrono::minutes{min} +
         seconds{s} + ns;
}

// Either the record form it writes back as, or the reader's message.
struct TimestampCase {
  std::string text;
  // A success and a failure share this one column, since both are strings.
  std::string written_or_error;
};

TEST(ParseTimestamp, AcceptsTheRfc3339FormsAndConvertsToUtc) {
  // The error rows follow the scan order. 08:00Z fails at the seconds colon as invalid, while
  // 08:00 ends there and is too short. +01 lacks minutes and is too short, and +1:00 has a
  // one-digit hour and is invalid. 1678-01-01T00:30:00+01:00 is 1677-12-31T23:30 UTC, below the
  // span, while -00:01 moves the same date inside it.
  const TimestampCase cases[] = {
      {"2025-03-01T07:00:00Z", "2025-03-01T07:00:00Z"},
      {"2025-03-01 08:00:00.5+01:00", "2025-03-01T07:00:00.500Z"},
      {"2025-03-01t08:00:00+0100", "2025-03-01T07:00:00Z"},
      {"2025-03-01T08:00:00 +01 : 00 ", "2025-03-01T07:00:00Z"},
      {"2025-03-01T07:00:00utc", "2025-03-01T07:00:00Z"},
      {"2025-03-01T07:00:00 UtC", "2025-03-01T07:00:00Z"},
      {"2025-03-01T07:00:00z", "2025-03-01T07:00:00Z"},
      {"2025-03-01T05:00:00\u221202:00", "2025-03-01T07:00:00Z"},
      {"2025-3-1T7:0:0Z", "2025-03-01T07:00:00Z"},
      {" 2025 - 03 - 01T 07 : 00 : 00Z", "2025-03-01T07:00:00Z"},
      {"2025-03-10T08:30:00+01:00", "2025-03-10T07:30:00Z"},
      {"2025-03-10T07:30:00.25Z", "2025-03-10T07:30:00.250Z"},
      {"2025-03-10T07:30:00.123456Z", "2025-03-10T07:30:00.123456Z"},
      {"2025-03-10T07:30:00.1234567891234Z", "2025-03-10T07:30:00.123456789Z"},
      {"2025-03-10T07:30:00.000Z", "2025-03-10T07:30:00Z"},
      {"2025-01-01T00:30:00+23:59", "2024-12-31T00:31:00Z"},
      {"2024-12-31T23:30:00-23:59", "2025-01-01T23:29:00Z"},
      {"2016-12-31T23:59:60.5Z", "2017-01-01T00:00:00.500Z"},
      {"1678-01-01T00:00:00Z", "1678-01-01T00:00:00Z"},
      {"2261-12-31T23:59:59.999999999Z", "2261-12-31T23:59:59.999999999Z"},
      // Errors.
      {"", kTooShort},
      {"2025-03-01", kTooShort},
      {"2025-03-01T08:00Z", kInvalid},
      {"2025-03-01T08:00", kTooShort},
      {"2025-03-01X08:00:00Z", kInvalid},
      {"2025-03-01T08:00:00", kTooShort},
      {"2025-03-01T08:00:00+01", kTooShort},
      {"2025-03-01T08:00:00+1:00", kInvalid},
      {"2025-03-01T08:00:00+01:60", kOutOfRange},
      {"2025-03-01T08:00:00+24:00", kOutOfRange},
      {"2025-03-01T08:00:00.Z", kInvalid},
      {"2025-03-01T08:00:00.", kTooShort},
      {"2025-03-01T08:00:00Zx", kTrailing},
      {"2025-03-01T08:00:00+01:00:00", kTrailing},
      {"2025-02-30T08:00:00Z", kOutOfRange},
      {"2025-13-01T08:00:00Z", kOutOfRange},
      {"2025-03-01T24:00:00Z", kOutOfRange},
      {"2025-03-01T23:60:00Z", kOutOfRange},
      {"2025-03-01T23:00:61Z", kOutOfRange},
      {"+2025-03-01T08:00:00Z", kInvalid},
      {"0000-01-01T00:00:00Z", kOutOfRange},
      {"1677-12-31T23:59:59.999999999Z", kOutOfRange},
      {"1678-01-01T00:30:00+01:00", kOutOfRange},
      {"2262-01-01T00:00:00Z", kOutOfRange},
      {"9999-12-31T23:59:59Z", kOutOfRange},
      // Beyond what 64-bit nanoseconds hold: these must not wrap into the span.
      {"1660-01-01T00:00:00Z", kOutOfRange},
      {"2279-1-2 7:8:4Z", kOutOfRange},
      {"1677-01-01T00:00:00Z", kOutOfRange},
      {"1677-09-21T00:12:44Z", kOutOfRange},
      {"1678-01-01T00:00:00-00:01", "1678-01-01T00:01:00Z"},
      {"2261-12-31T23:59:59+00:01", "2261-12-31T23:58:59Z"},
      {"2262-04-11T23:47:16.854775807Z", kOutOfRange},
      {"2262-04-11T23:47:17Z", kOutOfRange},
      {"2286-11-20T17:46:39Z", kOutOfRange},
      {"2286-11-20T17:46:40Z", kOutOfRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<Instant> t = parse_timestamp(c.text);
    // ok() picks the column: a parsed value is compared by its written record form, a failure by
    // its message.
    EXPECT_EQ(t.ok() ? format_timestamp(*t) : t.message(), c.written_or_error);
  }
}

TEST(FormatInstant, WritesTheThreeFixedForms) {
  struct Case {
    Instant t;
    const char* timestamp;
    const char* time_text;
    const char* occurrence;
  };
  // The 1969 row has a negative count and checks that the day is floored, not truncated. The 2000
  // row needs all nine digits for 10 ns and shows that the fixed forms cut them to zeros.
  const Case cases[] = {
      {utc(2025, 3, 10, 7, 30), "2025-03-10T07:30:00Z", "2025-03-10T07:30:00.000Z",
       "2025-03-10T07:30:00.000000Z"},
      {utc(2025, 3, 10, 7, 30, 0, milliseconds{250}), "2025-03-10T07:30:00.250Z", "2025-03-10T07:30:00.250Z",
       "2025-03-10T07:30:00.250000Z"},
      {utc(2025, 3, 10, 7, 30, 0, std::chrono::microseconds{123456}), "2025-03-10T07:30:00.123456Z",
       "2025-03-10T07:30:00.123Z", "2025-03-10T07:30:00.123456Z"},
      {utc(1969, 12, 31, 23, 59, 59, nanoseconds{999999999}), "1969-12-31T23:59:59.999999999Z",
       "1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999999Z"},
      {utc(2000, 2, 29, 12, 0, 1, nanoseconds{10}), "2000-02-29T12:00:01.000000010Z",
       "2000-02-29T12:00:01.000Z", "2000-02-29T12:00:01.000000Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_timestamp(c.t), c.timestamp);
    EXPECT_EQ(format_time_text(c.t), c.time_text);
    EXPECT_EQ(format_occurrence_time(c.t), c.occurrence);
  }
}

// The fixed forms cut the fraction, so for kLatestInstant they read back up to one millisecond
// early, which the bounds below allow.
TEST(FormatInstant, EveryFormOfTheSpanEndsReadsBack) {
  for (Instant t : {kEarliestInstant, kLatestInstant}) {
    for (const std::string& text : {format_timestamp(t), format_time_text(t), format_occurrence_time(t)}) {
      SCOPED_TRACE(text);
      const Result<Instant> back = parse_timestamp(text);
      ASSERT_TRUE(back.ok()) << back.message();
      EXPECT_LE(*back, t);
      EXPECT_GT(*back, t - milliseconds{1});
    }
  }
  // The earliest instant is a whole second, so even the three-digit form reads back exactly.
  EXPECT_EQ(*parse_timestamp(format_time_text(kEarliestInstant)), kEarliestInstant);
  // Arithmetic can leave the span; what is written still reads back.
  EXPECT_EQ(format_timestamp(kLatestInstant + std::chrono::hours{24}), "2261-12-31T23:59:59.999999999Z");
  EXPECT_EQ(format_time_text(kEarliestInstant - std::chrono::hours{24}), "1678-01-01T00:00:00.000Z");
  EXPECT_EQ(format_time_text(kEarliestInstant), "1678-01-01T00:00:00.000Z");
}

TEST(ParseDate, ReadsLooseFormsAndWritesFixedOnes) {
  // 1-01-01 shows the year padded to four digits; 20250 is invalid because the year is scanned
  // with at most four digits.
  const TimestampCase cases[] = {
      {"2025-03-30", "2025-03-30"}, {"2025-2-3", "2025-02-03"},   {" 2025 - 2 - 3 ", "2025-02-03"},
      {"1-01-01", "0001-01-01"},    {"2024-02-29", "2024-02-29"}, {"2025-02-29", kOutOfRange},
      {"2025-02-30", kOutOfRange},  {"2025-00-10", kOutOfRange},  {"2025-04-31", kOutOfRange},
      {"2025-03", kTooShort},       {"2025/03/30", kInvalid},     {"2025-03-30T", kTrailing},
      {"20250-03-30", kInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<Date> d = parse_date(c.text);
    EXPECT_EQ(d.ok() ? format_date(*d) : d.message(), c.written_or_error);
  }
}

TEST(ParseTimeOfDay, ReadsOptionalSecondsAndLeapSeconds) {
  // 08:00.5, 08:00: and 08:00:30. have a seconds part that does not scan, so the reader rewinds
  // before it and reports trailing input; 08:00:61 scans but is out of range.
  const TimestampCase cases[] = {
      {"08:00", "08:00:00"},
      {"8:00", "08:00:00"},
      {"08:00:00", "08:00:00"},
      {"08:00:30.25", "08:00:30.250"},
      {"8 : 05", "08:05:00"},
      {" 8 : 05 : 07 ", "08:05:07"},
      {"23:59:59.999999999", "23:59:59.999999999"},
      {"08:00:60", "08:00:60"},
      {"23:59:60.5", "23:59:60.500"},
      {"24:00", kOutOfRange},
      {"08:60", kOutOfRange},
      {"08:00:61", kOutOfRange},
      {"08:00.5", kTrailing},
      {"08:00:", kTrailing},
      {"08:00:30.", kTrailing},
      {"08:00 x", kTrailing},
      {"08", kTooShort},
      {"08:", kTooShort},
      {"", kTooShort},
      {"x8:00", kInvalid},
      {"08-00", kInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<TimeOfDay> t = parse_time_of_day(c.text);
    EXPECT_EQ(t.ok() ? format_time_of_day(*t) : t.message(), c.written_or_error);
  }
}

TEST(ParseTimeOfDay, OrdersBySecondsThenFraction) {
  // A leap second is stored as second 59 with a second or more of nanos: 08:00:60 is 28859 s and
  // 1,000,000,000 ns, so it sorts above 59.9, and 60.9 still sorts below 08:01 at 28860 s.
  EXPECT_LT(*parse_time_of_day("08:00"), *parse_time_of_day("08:00:00.5"));
  EXPECT_LT(*parse_time_of_day("08:00:59.9"), *parse_time_of_day("08:00:60"));
  EXPECT_LT(*parse_time_of_day("08:00:60.9"), *parse_time_of_day("08:01"));
  EXPECT_EQ(*parse_time_of_day("8:00"), *parse_time_of_day("08:00:00.000"));
}

TEST(Instant, ConvertsUnixTimeWithinTheSpanOnly) {
  EXPECT_EQ(from_unix_seconds(1741591800), utc(2025, 3, 10, 7, 30));
  // -1, not 0: half a second before the epoch floors to the previous second.
  EXPECT_EQ(to_unix_seconds(utc(1969, 12, 31, 23, 59, 59, milliseconds{500})), -1);
  EXPECT_EQ(to_unix_millis(utc(1970, 1, 1, 0, 0, 1, milliseconds{250})), 1250);
  EXPECT_EQ(from_unix_millis(1250), utc(1970, 1, 1, 0, 0, 1, milliseconds{250}));
  // These two counts are the span ends in milliseconds and in seconds; the next test probes one
  // step past each.
  EXPECT_EQ(to_unix_millis(kEarliestInstant), -9'214'560'000'000);
  EXPECT_EQ(to_unix_seconds(kLatestInstant), 9'214'646'399);
}

// Counts just inside the span, just outside it, and far enough out that scaling them to
// nanoseconds would wrap.
TEST(Instant, RefusesUnixTimeOutsideTheSpanBeforeScalingIt) {
  // Each count goes to both from_unix_seconds and from_unix_millis; nullopt marks a refused count.
  struct Case {
    std::int64_t count;
    std::optional<Instant> seconds, millis;
  };
  const Instant first = kEarliestInstant;
  // kLatestInstant ends in .999999999, so this is its last whole second.
  const Instant last_second = kLatestInstant - nanoseconds{999'999'999};
  // 18,446,744,073,709 ms times 1,000,000 is 551,616 below 2^64, so it would wrap to -551,616 ns,
  // inside the span; it must be refused before scaling. 9,223,372,037 s likewise exceeds INT64_MAX
  // nanoseconds, while the same count read as milliseconds is in range.
  const Case cases[] = {
      {-9'214'560'000, first, Instant{milliseconds{-9'214'560'000}}},
      {-9'214'560'001, std::nullopt, Instant{milliseconds{-9'214'560'001}}},
      {9'214'646'399, last_second, Instant{milliseconds{9'214'646'399}}},
      {9'214'646'400, std::nullopt, Instant{milliseconds{9'214'646'400}}},
      {-9'214'560'000'000, std::nullopt, first},
      {-9'214'560'000'001, std::nullopt, std::nullopt},
      {9'214'646'399'999, std::nullopt, kLatestInstant - nanoseconds{999'999}},
      {9'214'646'400'000, std::nullopt, std::nullopt},
      {9'223'372'037, std::nullopt, Instant{milliseconds{9'223'372'037}}},
      {10'000'000'000, std::nullopt, Instant{seconds{10'000'000}}},
      {-10'000'000'000, std::nullopt, Instant{seconds{-10'000'000}}},
      {-9'800'000'000'000, std::nullopt, std::nullopt},
      {18'446'744'073'709, std::nullopt, std::nullopt},
      {INT64_MAX, std::nullopt, std::nullopt},
      {INT64_MIN, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(from_unix_seconds(c.count), c.seconds);
    EXPECT_EQ(from_unix_millis(c.count), c.millis);
  }
}

TEST(Instant, AddsWithinTheSpanOnly) {
  // A negative step back from the last instant stays inside and one step beyond is refused. Adding
  // INT64_MIN to the earliest instant must be refused rather than wrap.
  EXPECT_EQ(checked_add(kLatestInstant, nanoseconds{-1}), kLatestInstant - nanoseconds{1});
  EXPECT_FALSE(checked_add(kLatestInstant, nanoseconds{1}).has_value());
  EXPECT_FALSE(checked_add(kEarliestInstant, nanoseconds{INT64_MIN}).has_value());
}

}  // namespace
}  // namespace vantoro::time
