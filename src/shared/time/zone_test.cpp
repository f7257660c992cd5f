/*
 * Checks zone lookup, offsets, local dates and the mapping from local date and time back to
 * instants against the operating system's copy of the time-zone database. Each test builds zones
 * through a helper that records a failed lookup, and parses its expected instants from text.
 * Transition cases sit on both sides of daylight-saving changes, on the northern and southern
 * hemispheres, at odd offsets, and in years past the listed transitions where the database's rule
 * strings decide. Results are compared as formatted timestamps, so a failure shows readable text.
 */
#include "shared/time/zone.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shared/time/text.h"

namespace vantoro::time {
namespace {

using std::chrono::seconds;

// Records a test failure naming NAME when the lookup fails; the result is dereferenced regardless,
// so only names expected to exist belong here.
TimeZone zone(const char* name) {
  Result<TimeZone> z = TimeZone::find(name);
  EXPECT_TRUE(z.ok()) << name;
  return *z;
}

// TEXT must parse, because the result is dereferenced unchecked.
Instant at(const char* text) { return *parse_timestamp(text); }

TEST(TimeZone, FindsDatabaseNamesSpelledExactly) {
  EXPECT_EQ(zone("Europe/Zurich").name(), "Europe/Zurich");
  EXPECT_EQ(zone("UTC").name(), "UTC");
  // A link keeps the name it was found by.
  EXPECT_EQ(zone("Asia/Calcutta").name(), "Asia/Calcutta");
  // Wrong letter case, a trailing space, the empty name, names that are not zone entries, a path
  // climbing out of the database and an unknown region are all refused, each with the same message
  // quoting the name exactly as given.
  for (const char* bad : {"europe/zurich", "Europe/Zurich ", "", "localtime", "posix/Europe/Zurich",
                          "../../../etc/passwd", "Mars/Olympus"}) {
    const Result<TimeZone> z = TimeZone::find(bad);
    ASSERT_FALSE(z.ok()) << bad;
    EXPECT_EQ(z.message(), "failed to parse timezone: '" + std::string(bad) + "'");
  }
}

TEST(TimeZone, DefaultsToUtc) {
  const TimeZone utc;
  EXPECT_EQ(utc.name(), "UTC");
  // The default zone has no rules, yet it still answers with offset zero.
  EXPECT_EQ(utc.offset_at(at("2025-07-15T12:00:00Z")), seconds{0});
  // 02:30 on this date is a gap in Europe/Zurich, but UTC has no gaps, so it maps to exactly one
  // instant.
  const LocalInstants r = utc.instants_of({*parse_date("2025-03-30"), *parse_time_of_day("02:30")});
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(format_timestamp(r.first), "2025-03-30T02:30:00Z");
  // Equality compares names only, so the rule-less default equals the zone found as "UTC".
  EXPECT_EQ(utc, zone("UTC"));
}

TEST(TimeZone, GivesTheOffsetInForce) {
  struct Case {
    const char* zone;
    const char* instant;
    int offset_seconds;
  };
  // Offsets are in seconds: 3600 is one hour, 19800 is five and a half hours, and 37800 is ten and
  // a half hours. Adelaide and Sydney have their larger offset in January, because that is their
  // summer. The Zurich pair 00:59:59Z and 01:00:00Z falls on either side of the spring change,
  // which therefore lands exactly at 01:00:00Z.
  const Case cases[] = {
      {"Europe/Zurich", "2025-01-15T12:00:00Z", 3600},
      {"Europe/Zurich", "2025-07-15T12:00:00Z", 7200},
      {"Europe/Zurich", "2025-03-30T00:59:59Z", 3600},
      {"Europe/Zurich", "2025-03-30T01:00:00Z", 7200},
      {"Asia/Kolkata", "2025-07-15T12:00:00Z", 19800},
      {"Australia/Adelaide", "2025-01-15T12:00:00Z", 37800},
      {"Australia/Adelaide", "2025-07-15T12:00:00Z", 34200},
      {"Australia/Sydney", "2025-01-15T12:00:00Z", 39600},
      {"Australia/Sydney", "2025-07-15T12:00:00Z", 36000},
      {"America/Santiago", "2025-01-15T12:00:00Z", -10800},
      {"America/Santiago", "2025-07-15T12:00:00Z", -14400},
      // Beyond the transitions the database files list, their rule strings decide.
      {"Europe/Zurich", "2040-07-15T12:00:00Z", 7200},
      {"Europe/Zurich", "2040-01-15T12:00:00Z", 3600},
      {"Australia/Sydney", "2045-01-15T12:00:00Z", 39600},
      {"Australia/Sydney", "2045-07-15T12:00:00Z", 36000},
      {"Europe/Dublin", "2045-07-15T12:00:00Z", 3600},
      {"Europe/Dublin", "2045-01-15T12:00:00Z", 0},
      {"America/Nuuk", "2040-01-15T12:00:00Z", -7200},
      {"America/Nuuk", "2040-07-15T12:00:00Z", -3600},
      {"UTC", "2200-07-15T12:00:00Z", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.instant);
    EXPECT_EQ(zone(c.zone).offset_at(at(c.instant)), seconds{c.offset_seconds});
  }
}

TEST(TimeZone, GivesTheLocalDate) {
  // Auckland is at +13 hours on this date, so 11:00Z on the 2nd is midnight on the 3rd. Santiago
  // is at -3 hours, so 02:00Z on the 3rd is 23:00 on the 2nd.
  EXPECT_EQ(format_date(zone("Pacific/Auckland").local_date(at("2025-03-02T11:00:00Z"))), "2025-03-03");
  EXPECT_EQ(format_date(zone("America/Santiago").local_date(at("2025-03-03T02:00:00Z"))), "2025-03-02");
  // The earliest representable instant still yields a date, with no overflow.
  EXPECT_EQ(format_date(zone("Europe/Zurich").local_date(kEarliestInstant)), "1678-01-01");
}

TEST(TimeZone, FindsTheInstantsOfALocalTime) {
  struct Case {
    const char* zone;
    const char* date;
    const char* time;
    std::vector<const char*> instants;
    std::optional<int> offset_before_gap;
  };
  // An empty instant list with an offset is a gap. In Zurich on 2025-03-30 the gap covers 02:00
  // inclusive up to 03:00 exclusive, with +1 hour in force before it. Two instants mean a repeated
  // hour: 02:15 on 10-26 occurs first at +2 (00:15Z) and then at +1 (01:15Z). Santiago's changes
  // fall at midnight, so its gap holds 00:30 and its repeat holds 23:30 of the day before. The
  // 1678 case lies outside the representable span, so it yields neither an instant nor a gap
  // offset.
  const Case cases[] = {
      {"Europe/Zurich", "2025-06-02", "08:00", {"2025-06-02T06:00:00Z"}, {}},
      {"Europe/Zurich", "2025-03-30", "02:30", {}, 3600},
      {"Europe/Zurich", "2025-03-30", "02:00", {}, 3600},
      {"Europe/Zurich", "2025-03-30", "03:00", {"2025-03-30T01:00:00Z"}, {}},
      {"Europe/Zurich", "2025-10-26", "02:15", {"2025-10-26T00:15:00Z", "2025-10-26T01:15:00Z"}, {}},
      {"Europe/Zurich", "2025-10-26", "03:00", {"2025-10-26T02:00:00Z"}, {}},
      {"Europe/Zurich", "2040-03-25", "02:30", {}, 3600},
      {"Europe/Zurich", "2040-10-28", "02:30", {"2040-10-28T00:30:00Z", "2040-10-28T01:30:00Z"}, {}},
      {"Asia/Kolkata", "2025-03-30", "08:00", {"2025-03-30T02:30:00Z"}, {}},
      {"Australia/Adelaide", "2025-10-05", "02:30", {}, 34200},
      {"Australia/Adelaide", "2025-04-06", "02:30", {"2025-04-05T16:00:00Z", "2025-04-05T17:00:00Z"}, {}},
      {"Australia/Sydney", "2025-10-05", "02:30", {}, 36000},
      {"Australia/Sydney", "2025-04-06", "02:30", {"2025-04-05T15:30:00Z", "2025-04-05T16:30:00Z"}, {}},
      {"Australia/Sydney", "2045-04-02", "02:30", {"2045-04-01T15:30:00Z", "2045-04-01T16:30:00Z"}, {}},
      {"Pacific/Chatham", "2025-09-28", "02:50", {}, 45900},
      {"America/Santiago", "2025-09-07", "00:30", {}, -14400},
      {"America/Santiago", "2025-04-05", "23:30", {"2025-04-06T02:30:00Z", "2025-04-06T03:30:00Z"}, {}},
      {"America/Nuuk", "2040-03-24", "23:30", {}, -7200},
      {"Europe/Zurich", "1678-01-01", "00:00", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.date + " " + c.time);
    const LocalInstants r = zone(c.zone).instants_of({*parse_date(c.date), *parse_time_of_day(c.time)});
    // The ASSERT ends the test on a count mismatch, so the indexing below never passes the end of
    // c.instants.
    ASSERT_EQ(r.count, static_cast<int>(c.instants.size()));
    if (r.count > 0) {
      EXPECT_EQ(format_timestamp(r.first), c.instants[0]);
    }
    if (r.count > 1) {
      EXPECT_EQ(format_timestamp(r.second), c.instants[1]);
    }
    EXPECT_EQ(r.offset_before_gap,
              c.offset_before_gap ? std::optional<seconds>(*c.offset_before_gap) : std::optional<seconds>());
  }
}

// Fractions of a second pass through unchanged: 08:00:59.25 at +2 is 06:00:59.250Z.
TEST(TimeZone, KeepsFractionsAndLeapSecondsOfLocalTimes) {
  const LocalInstants r =
      zone("Europe/Zurich").instants_of({*parse_date("2025-06-02"), *parse_time_of_day("08:00:59.25")});
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(format_timestamp(r.first), "2025-06-02T06:00:59.250Z");
  // Second 60 is carried into the next minute: 08:00:60.5 becomes 08:01:00.5 local, which is
  // 06:01:00.500Z.
  const LocalInstants leap =
      zone("Europe/Zurich").instants_of({*parse_date("2025-06-02"), *parse_time_of_day("08:00:60.5")});
  ASSERT_EQ(leap.count, 1);
  EXPECT_EQ(format_timestamp(leap.first), "2025-06-02T06:01:00.500Z");
}

}  // namespace
}  // namespace vantoro::time
