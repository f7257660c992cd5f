/*
 * Tests schedule expansion and validation using rules built from text. Expansion cases run
 * schedule_occurrences through expand(), which flattens each result into "id start/end" strings or
 * a single error message. These cases cover daylight-saving changes in both hemispheres, half-hour
 * zones, pauses, window edges, ordering and weekday errors. Further tests check the ids an
 * occurrence carries, a local time the zone cannot place, and the order in which validate_schedule
 * reports failures.
 */
#include "shared/records/schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/time/text.h"

namespace vantoro::records {
namespace {

// A bad timestamp fails the current test through EXPECT but still returns the earliest instant, so
// the case can carry on.
time::Instant at(const char* text) {
  const Result<time::Instant> t = time::parse_timestamp(text);
  EXPECT_TRUE(t.ok()) << text;
  return t.value_or(time::kEarliestInstant);
}

// The profile id is "p-" plus the rule id, which CarriesTheRuleIds checks. The parse results are
// dereferenced, so every literal passed in must parse.
Rule rule(std::string id, std::uint32_t day, const char* start, const char* end, const char* zone,
          std::string class_id = "c1") {
  Rule r;
  r.id = std::move(id);
  r.class_id = std::move(class_id);
  r.profile_id = "p-" + r.id;
  r.day = day;
  r.start_time = *time::parse_time_of_day(start);
  r.end_time = *time::parse_time_of_day(end);
  r.timezone = *time::TimeZone::find(zone);
  return r;
}

// Both dates are inclusive, as expansion and validation read them.
Pause pause(const char* class_id, const char* from, const char* to) {
  return Pause{class_id, *time::parse_date(from), *time::parse_date(to)};
}

// "start/end" per occurrence, or the error text.
std::vector<std::string> expand(const std::vector<Rule>& rules, const std::vector<Pause>& pauses,
                                const char* from, const char* to) {
  // An error becomes a one-element list holding its message, so error cases and success cases
  // compare the same way.
  const auto result = schedule_occurrences(rules, pauses, at(from), at(to));
  if (!result) return {result.message()};
  std::vector<std::string> out;
  for (const ScheduleOccurrence& o : *result)
    out.push_back(o.schedule_id + " " + o.starts_at + "/" + o.ends_at);
  return out;
}

// Edge cases rely on the half-open window. A lesson already running at from is dropped because it
// starts before from. A Monday 00:00 UTC lesson on 2025-03-31 is dropped because it starts exactly
// at to. In Auckland, from 2025-03-02T12:00Z is already Monday 01:00 local, so that Monday's 00:30
// lesson starts before from.
struct ExpansionCase {
  const char* name;
  std::vector<Rule> rules;
  std::vector<Pause> pauses;
  const char* from;
  const char* to;
  std::vector<std::string> expected;
};

// Zurich is UTC+1 in winter, so a Monday 08:00 lesson starts at 07:00Z on 2025-03-24. After the
// clocks go forward on 2025-03-30 it starts at 06:00Z. Sydney leaves +11 in April, so 08:00 is
// 21:00Z of the previous day on 2025-03-30 but 22:00Z on 2025-04-06. Kolkata at +5:30 puts 08:00
// at 02:30Z.
TEST(ScheduleOccurrences, FollowsLocalTimeAcrossDaylightSavingChanges) {
  // In gap cases the start uses the offset from before the jump and the end the offset after it,
  // so both land on the same instant. Zurich 02:30 minus one hour is 01:30Z, and 03:30 minus two
  // hours is also 01:30Z. Adelaide gives 17:00Z twice and Santiago 04:30Z twice. Fold cases take
  // the later offset: Adelaide's 02:15 at +9:30 is 16:45Z.
  const ExpansionCase cases[] = {
      {"winter to summer keeps the local time",
       {rule("r", 1, "08:00", "08:45", "Europe/Zurich")},
       {},
       "2025-03-24T00:00:00Z",
       "2025-04-07T00:00:00Z",
       {"r 2025-03-24T07:00:00.000000Z/2025-03-24T07:45:00.000000Z",
        "r 2025-03-31T06:00:00.000000Z/2025-03-31T06:45:00.000000Z"}},
      {"a pause of the class skips its date",
       {rule("r", 1, "08:00", "08:45", "Europe/Zurich")},
       {pause("c1", "2025-03-31", "2025-03-31")},
       "2025-03-24T00:00:00Z",
       "2025-04-07T00:00:00Z",
       {"r 2025-03-24T07:00:00.000000Z/2025-03-24T07:45:00.000000Z"}},
      {"a pause of another class changes nothing",
       {rule("r", 1, "08:00", "08:45", "Europe/Zurich")},
       {pause("c2", "2025-03-01", "2025-04-30")},
       "2025-03-24T00:00:00Z",
       "2025-04-07T00:00:00Z",
       {"r 2025-03-24T07:00:00.000000Z/2025-03-24T07:45:00.000000Z",
        "r 2025-03-31T06:00:00.000000Z/2025-03-31T06:45:00.000000Z"}},
      {"a lesson running at from is left out",
       {rule("r", 1, "08:00", "08:45", "Europe/Zurich")},
       {},
       "2025-03-24T07:30:00Z",
       "2025-04-07T00:00:00Z",
       {"r 2025-03-31T06:00:00.000000Z/2025-03-31T06:45:00.000000Z"}},
      {"a start in the spring gap takes the winter offset",
       {rule("r", 7, "02:30", "03:30", "Europe/Zurich")},
       {},
       "2025-03-29T00:00:00Z",
       "2025-03-31T00:00:00Z",
       {"r 2025-03-30T01:30:00.000000Z/2025-03-30T01:30:00.000000Z"}},
      {"times in the autumn fold take the later instant",
       {rule("r", 7, "02:15", "02:45", "Europe/Zurich")},
       {},
       "2025-10-25T00:00:00Z",
       "2025-10-27T00:00:00Z",
       {"r 2025-10-26T01:15:00.000000Z/2025-10-26T01:45:00.000000Z"}},
      {"equal starts are ordered by schedule id",
       {rule("b", 1, "08:00", "08:45", "Europe/Zurich"), rule("a", 1, "08:00", "09:00", "Europe/Zurich")},
       {},
       "2025-03-24T00:00:00Z",
       "2025-03-25T00:00:00Z",
       {"a 2025-03-24T07:00:00.000000Z/2025-03-24T08:00:00.000000Z",
        "b 2025-03-24T07:00:00.000000Z/2025-03-24T07:45:00.000000Z"}},
      {"south of the equator the clocks go back in April",
       {rule("r", 1, "08:00", "08:45", "Australia/Sydney")},
       {},
       "2025-03-30T00:00:00Z",
       "2025-04-13T00:00:00Z",
       {"r 2025-03-30T21:00:00.000000Z/2025-03-30T21:45:00.000000Z",
        "r 2025-04-06T22:00:00.000000Z/2025-04-06T22:45:00.000000Z"}},
      {"half-hour zone, spring gap",
       {rule("r", 7, "02:30", "03:30", "Australia/Adelaide")},
       {},
       "2025-10-04T00:00:00Z",
       "2025-10-06T00:00:00Z",
       {"r 2025-10-04T17:00:00.000000Z/2025-10-04T17:00:00.000000Z"}},
      {"half-hour zone, autumn fold",
       {rule("r", 7, "02:15", "02:45", "Australia/Adelaide")},
       {},
       "2025-04-05T00:00:00Z",
       "2025-04-07T00:00:00Z",
       {"r 2025-04-05T16:45:00.000000Z/2025-04-05T17:15:00.000000Z"}},
      {"half-hour zone without daylight saving",
       {rule("r", 1, "08:00", "08:45", "Asia/Kolkata")},
       {},
       "2025-03-24T00:00:00Z",
       "2025-03-25T00:00:00Z",
       {"r 2025-03-24T02:30:00.000000Z/2025-03-24T03:15:00.000000Z"}},
      {"a gap at midnight",
       {rule("r", 7, "00:30", "01:30", "America/Santiago")},
       {},
       "2025-09-06T00:00:00Z",
       "2025-09-08T00:00:00Z",
       {"r 2025-09-07T04:30:00.000000Z/2025-09-07T04:30:00.000000Z"}},
      {"the local date of to is visited and the start decides",
       {rule("r", 1, "00:00", "01:00", "UTC")},
       {},
       "2025-03-03T00:00:00Z",
       "2025-03-31T00:00:00Z",
       {"r 2025-03-03T00:00:00.000000Z/2025-03-03T01:00:00.000000Z",
        "r 2025-03-10T00:00:00.000000Z/2025-03-10T01:00:00.000000Z",
        "r 2025-03-17T00:00:00.000000Z/2025-03-17T01:00:00.000000Z",
        "r 2025-03-24T00:00:00.000000Z/2025-03-24T01:00:00.000000Z"}},
      {"the first date is the local date of from",
       {rule("r", 1, "00:30", "01:30", "Pacific/Auckland")},
       {},
       "2025-03-02T12:00:00Z",
       "2025-03-12T00:00:00Z",
       {"r 2025-03-09T11:30:00.000000Z/2025-03-09T12:30:00.000000Z"}},
      {"rules sharing an id keep their order",
       {rule("x", 1, "08:00", "08:45", "UTC"), rule("x", 1, "08:00", "08:30", "UTC")},
       {},
       "2025-03-24T00:00:00Z",
       "2025-03-25T00:00:00Z",
       {"x 2025-03-24T08:00:00.000000Z/2025-03-24T08:45:00.000000Z",
        "x 2025-03-24T08:00:00.000000Z/2025-03-24T08:30:00.000000Z"}},
      {"a window of exactly 31 days is expanded",
       {rule("r", 1, "08:00", "08:45", "UTC")},
       {},
       "2025-03-01T00:00:00Z",
       "2025-04-01T00:00:00Z",
       {"r 2025-03-03T08:00:00.000000Z/2025-03-03T08:45:00.000000Z",
        "r 2025-03-10T08:00:00.000000Z/2025-03-10T08:45:00.000000Z",
        "r 2025-03-17T08:00:00.000000Z/2025-03-17T08:45:00.000000Z",
        "r 2025-03-24T08:00:00.000000Z/2025-03-24T08:45:00.000000Z",
        "r 2025-03-31T08:00:00.000000Z/2025-03-31T08:45:00.000000Z"}},
      {"no rule, no lesson", {}, {}, "2025-03-01T00:00:00Z", "2025-03-02T00:00:00Z", {}},
      {"no date on the weekday",
       {rule("r", 1, "08:00", "08:45", "UTC")},
       {},
       "2025-03-04T00:00:00Z",
       "2025-03-09T00:00:00Z",
       {}},
      {"empty window", {}, {}, "2025-03-01T00:00:00Z", "2025-03-01T00:00:00Z", {"Invalid calendar range"}},
      {"reversed window", {}, {}, "2025-03-02T00:00:00Z", "2025-03-01T00:00:00Z", {"Invalid calendar range"}},
      {"31 days and a nanosecond",
       {},
       {},
       "2025-03-01T00:00:00Z",
       "2025-04-01T00:00:00.000000001Z",
       {"Invalid calendar range"}},
      {"a bad weekday drops what earlier rules made",
       {rule("r", 1, "08:00", "08:45", "UTC"), rule("bad", 8, "08:00", "08:45", "UTC")},
       {},
       "2025-03-01T00:00:00Z",
       "2025-03-31T00:00:00Z",
       {"Invalid weekday"}},
      {"weekday 0",
       {rule("bad", 0, "08:00", "08:45", "UTC")},
       {},
       "2025-03-01T00:00:00Z",
       "2025-03-02T00:00:00Z",
       {"Invalid weekday"}},
  };
  // SCOPED_TRACE labels each mismatch with the case name, and because the check is an EXPECT,
  // every case runs even after one fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expand(c.rules, c.pauses, c.from, c.to), c.expected);
  }
}

// The class id comes straight from the rule, and the profile id from the helper's "p-" prefix.
TEST(ScheduleOccurrences, CarriesTheRuleIds) {
  const auto result = schedule_occurrences({rule("r", 1, "08:00", "08:45", "UTC", "math")}, {},
                                           at("2025-03-24T00:00:00Z"), at("2025-03-25T00:00:00Z"));
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->size(), 1u);
  EXPECT_EQ((*result)[0], (ScheduleOccurrence{"r", "math", "p-r", "2025-03-24T08:00:00.000000Z",
                                              "2025-03-24T08:45:00.000000Z"}));
}

// For a date this early the zone reports neither an instant nor an offset from before a gap, so
// the call fails with the gap message rather than a range message.
TEST(LocalRuleInstant, ReportsLocalTimesBeyondTheRepresentableSpan) {
  const auto zurich = *time::TimeZone::find("Europe/Zurich");
  const Result<time::Instant> t =
      local_rule_instant(zurich, {*time::parse_date("1678-01-01"), *time::parse_time_of_day("00:00")});
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.message(), "Unknown timezone gap");
}

// error holds the expected message, or null when validation must pass.
struct ValidationCase {
  const char* name;
  std::uint32_t version;
  std::vector<Class> classes;
  std::vector<Rule> rules;
  std::vector<Pause> pauses;
  const char* error;  // null when valid
};

// The version is checked first, so version 2 wins even over a rule with weekday 0 and reversed
// times. A rule must name its class by exact id, so "C1" does not match "c1". The start must be
// strictly before the end, though half a second is enough. Empty lists are valid.
TEST(ValidateSchedule, ChecksVersionRulesAndPausesInOrder) {
  const std::vector<Class> c1 = {Class{"c1", "Mathe", std::nullopt, "Frau Muster", 3}};
  const ValidationCase cases[] = {
      {"valid",
       1,
       c1,
       {rule("r", 1, "08:00", "08:45", "UTC")},
       {pause("c1", "2025-03-03", "2025-03-03")},
       nullptr},
      {"version 2", 2, c1, {rule("r", 1, "08:00", "08:45", "UTC")}, {}, "Unsupported snapshot version"},
      {"version 2 before broken rules",
       2,
       {},
       {rule("r", 0, "09:00", "08:00", "UTC")},
       {},
       "Unsupported snapshot version"},
      {"no classes", 1, {}, {rule("r", 1, "08:00", "08:45", "UTC")}, {}, "Invalid schedule data"},
      {"unknown class", 1, c1, {rule("r", 1, "08:00", "08:45", "UTC", "C1")}, {}, "Invalid schedule data"},
      {"weekday 0", 1, c1, {rule("r", 0, "08:00", "08:45", "UTC")}, {}, "Invalid schedule data"},
      {"weekday 8", 1, c1, {rule("r", 8, "08:00", "08:45", "UTC")}, {}, "Invalid schedule data"},
      {"start equal to end", 1, c1, {rule("r", 1, "08:00", "08:00:00", "UTC")}, {}, "Invalid schedule data"},
      {"start after end", 1, c1, {rule("r", 1, "09:00", "08:00", "UTC")}, {}, "Invalid schedule data"},
      {"half a second", 1, c1, {rule("r", 1, "08:00", "08:00:00.5", "UTC")}, {}, nullptr},
      {"pause reversed", 1, c1, {}, {pause("c1", "2025-03-04", "2025-03-03")}, "Invalid schedule data"},
      {"pause of unknown class",
       1,
       c1,
       {},
       {pause("c2", "2025-03-03", "2025-03-04")},
       "Invalid schedule data"},
      {"nothing at all", 1, {}, {}, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Status s = validate_schedule(c.version, c.classes, c.rules, c.pauses);
    if (c.error == nullptr) {
      EXPECT_TRUE(s.ok()) << s.message();
    } else {
      EXPECT_FALSE(s.ok());
      EXPECT_EQ(s.message(), c.error);
    }
  }
}

}  // namespace
}  // namespace vantoro::records
