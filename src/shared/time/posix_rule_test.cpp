/*
 * Checks that PosixRule::parse accepts zoneinfo rule strings and refuses malformed ones, and that
 * at() gives the expected interval bounds and offset, written as timestamp text through
 * parse_timestamp and format_timestamp.
 */
#include "shared/time/posix_rule.h"

#include <gtest/gtest.h>

#include "shared/time/text.h"

namespace vantoro::time {
namespace {

// Truncates to whole seconds, the resolution at() works in.
date::sys_seconds at(const char* text) {
  return std::chrono::floor<std::chrono::seconds>(*parse_timestamp(text));
}

std::string show(date::sys_seconds t) { return format_timestamp(Instant{t}); }

TEST(PosixRule, ParsesTheRuleStringsOfZoneinfoFiles) {
  // The accepted strings cover quoted names, negative and over-24-hour switch times, a daylight
  // time behind standard time, and both day-number forms.
  for (const char* good : {"UTC0", "<+0545>-5:45", "<-03>3", "CET-1CEST,M3.5.0,M10.5.0/3",
                           "<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "IST-2IDT,M3.4.4/26,M10.5.0",
                           "AEST-10AEDT,M10.1.0,M4.1.0/3", "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
                           "IST-1GMT0,M10.5.0,M3.5.0/1", "XXX0YYY,J60/0,J300/0", "XXX0YYY,59/0,299/0"}) {
    EXPECT_TRUE(PosixRule::parse(good).has_value()) << good;
  }
  // Each refused string breaks one rule: missing switches, month 13, week 6, weekday 7, J0, switch
  // hour 168, offset 25, a bad quoted name, trailing text.
  for (const char* bad :
       {"", "0", "CET", "CET-1CEST", "CET-1CEST,M3.5.0", "CET-1CEST,M13.5.0,M10.5.0",
        "CET-1CEST,M3.6.0,M10.5.0", "CET-1CEST,M3.5.7,M10.5.0", "CET-1CEST,J0,J300",
        "CET-1CEST,M3.5.0,M10.5.0/168", "CET25", "<+01", "<>1", "CET-1CEST,M3.5.0,M10.5.0x"}) {
    EXPECT_FALSE(PosixRule::parse(bad).has_value()) << bad;
  }
}

TEST(PosixRule, GivesTheIntervalsOfEachYear) {
  struct Case {
    const char* rule;
    const char* instant;
    const char* begin;
    const char* end;
    int offset_seconds;
  };
  // The J60 and 59 cases differ by a day in the leap year 2040: J never counts February 29, the
  // zero-based form does.
  const Case cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2040-07-01T00:00:00Z", "2040-03-25T01:00:00Z", "2040-10-28T01:00:00Z",
       7200},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2041-01-01T00:00:00Z", "2040-10-28T01:00:00Z", "2041-03-31T01:00:00Z",
       3600},
      // A switch an hour before midnight of the day before.
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "2040-03-25T00:59:59Z", "2039-10-30T01:00:00Z",
       "2040-03-25T01:00:00Z", -7200},
      // South of the equator daylight-saving time spans the new year.
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2040-12-31T23:00:00Z", "2040-10-06T16:00:00Z", "2041-04-06T16:00:00Z",
       39600},
      {"XXX0YYY,J60/0,J300/0", "2040-06-01T00:00:00Z", "2040-03-01T00:00:00Z", "2040-10-26T23:00:00Z", 3600},
      {"XXX0YYY,59/0,299/0", "2040-06-01T00:00:00Z", "2040-02-29T00:00:00Z", "2040-10-25T23:00:00Z", 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " " + c.instant);
    const ZoneInterval i = PosixRule::parse(c.rule)->at(at(c.instant));
    EXPECT_EQ(show(i.begin), c.begin);
    EXPECT_EQ(show(i.end), c.end);
    EXPECT_EQ(i.offset, std::chrono::seconds{c.offset_seconds});
  }
  // The westward offset "-5:45" is +20700 s east, in one interval that never ends.
  const ZoneInterval fixed = PosixRule::parse("<+0545>-5:45")->at(at("2040-06-01T00:00:00Z"));
  EXPECT_EQ(fixed.offset, std::chrono::seconds{20700});
  EXPECT_EQ(fixed.end, date::sys_seconds::max());
}

}  // namespace
}  // namespace vantoro::time
