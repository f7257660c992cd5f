/*
 * Tests the JSON forms of plan records: Rule's time-of-day and zone texts, Class's optional color
 * and Pause's dates. It checks that a bad value fails the same way when read from text and when
 * read from a parsed Value. rule_with turns kRule into variants with exactly one member replaced.
 */
#include "shared/records/plan.h"

#include <gtest/gtest.h>

namespace vantoro::records {
namespace {

// start_time has a one-digit hour, to test loose reading of times.
constexpr const char* kRule =
    R"({"id":"r1","class_id":"c1","profile_id":"p1","day":1,"start_time":"8:00","end_time":"08:45:30.5",)"
    R"("timezone":"Europe/Zurich"})";

// A rule object with one member replaced by VALUE (a JSON text).
std::string rule_with(const std::string& key, const std::string& value) {
  std::string text = kRule;
  // This is the index just past "key": — the opening quote, the key and the closing quote plus
  // colon add up to key.size() + 3.
  const std::size_t start = text.find("\"" + key + "\":") + key.size() + 3;
  // For a string value, the search for the next comma or brace starts after its closing quote.
  const std::size_t end = text.find_first_of(",}", text[start] == '"' ? text.find('"', start + 1) : start);
  return text.replace(start, end - start, value);
}

TEST(Rule, ReadsAndWritesItsTextForms) {
  const Result<Rule> rule = json::from_text<Rule>(kRule);
  ASSERT_TRUE(rule.ok()) << rule.message();
  // Times are always written with seconds, and fractions with three digits: 8:00 becomes 08:00:00
  // and 08:45:30.5 becomes 08:45:30.500.
  EXPECT_EQ(json::to_string(*rule),
            R"({"id":"r1","class_id":"c1","profile_id":"p1","day":1,"start_time":"08:00:00",)"
            R"("end_time":"08:45:30.500","timezone":"Europe/Zurich"})");
  const Result<Rule> from_value = json::from_value<Rule>(*json::parse(kRule));
  ASSERT_TRUE(from_value.ok()) << from_value.message();
  EXPECT_EQ(*from_value, *rule);

  // A seconds value of 60 is accepted and kept when written.
  const Result<Rule> leap = json::from_text<Rule>(rule_with("end_time", R"("08:00:60")"));
  ASSERT_TRUE(leap.ok()) << leap.message();
  EXPECT_NE(json::to_string(*leap).find(R"("end_time":"08:00:60")"), std::string::npos);

  // Day 0 and day 8 read without error, because reading does not check the weekday range.
  for (const char* day : {"0", "8"}) {
    EXPECT_TRUE(json::from_text<Rule>(rule_with("day", day)).ok()) << day;
  }
  const Result<Rule> linked = json::from_text<Rule>(rule_with("timezone", R"("Asia/Calcutta")"));
  ASSERT_TRUE(linked.ok());
  EXPECT_EQ(linked->timezone.name(), "Asia/Calcutta");
}

TEST(Rule, RefusesBadFieldsWithTheReadersMessages) {
  struct Case {
    const char* key;
    const char* value;
    const char* error;
  };
  const Case cases[] = {
      {"start_time", R"("24:00")", "input is out of range"},
      {"start_time", R"("08:60")", "input is out of range"},
      {"start_time", R"("08:00.5")", "trailing input"},
      {"start_time", R"("08")", "premature end of input"},
      {"start_time", R"("x")", "input contains invalid characters"},
      {"start_time", "800", "invalid type: integer `800`, expected a formatted time string"},
      {"timezone", R"("europe/zurich")", "failed to parse timezone: 'europe/zurich'"},
      {"timezone", "null", "invalid type: null, expected an IANA timezone string"},
      {"day", "-1", "invalid value: integer `-1`, expected u32"},
      {"day", R"("1")", "invalid type: string \"1\", expected u32"},
  };
  for (const auto& c : cases) {
    const std::string text = rule_with(c.key, c.value);
    SCOPED_TRACE(text);
    const Result<Rule> from_text = json::from_text<Rule>(text);
    ASSERT_FALSE(from_text.ok());
    EXPECT_TRUE(from_text.message().starts_with(std::string(c.error) + " at line 1 column "))
        << from_text.message();
    const Result<Rule> from_value = json::from_value<Rule>(*json::parse(text));
    ASSERT_FALSE(from_value.ok());
    EXPECT_EQ(from_value.message(), c.error);
  }
}

TEST(Rule, TimeErrorsPointAtTheClosingQuote) {
  const Result<Rule> r = json::from_text<Rule>(rule_with("start_time", R"("24:00")"));
  ASSERT_FALSE(r.ok());
  const std::string text = rule_with("start_time", R"("24:00")");
  // The index of the closing quote is the start of 24:00 plus its five characters; adding 1 turns
  // the index into a one-based column.
  const std::size_t closing_quote = text.find("24:00") + 5;
  EXPECT_EQ(r.message(), "input is out of range at line 1 column " + std::to_string(closing_quote + 1));
}

// A missing color, a null color and the array form all read as absent, and color is always
// written, as null when absent.
TEST(Class, ColorIsOptionalButAlwaysWritten) {
  for (const char* text : {R"({"id":"c","name":"Mathe","teacher":"T","schedule_version":7})",
                           R"({"id":"c","name":"Mathe","color":null,"teacher":"T","schedule_version":7})",
                           R"(["c","Mathe",null,"T",7])"}) {
    const Result<Class> c = json::from_text<Class>(text);
    ASSERT_TRUE(c.ok()) << c.message();
    EXPECT_FALSE(c->color.has_value());
    EXPECT_EQ(json::to_string(*c),
              R"({"id":"c","name":"Mathe","color":null,"teacher":"T","schedule_version":7})");
  }
  // schedule_version takes the largest unsigned 64-bit value, read from a parsed Value.
  const Result<Class> big =
      json::from_value<Class>(*json::parse(R"(["c","n","#fff","T",18446744073709551615])"));
  ASSERT_TRUE(big.ok()) << big.message();
  EXPECT_EQ(big->schedule_version, 18446744073709551615u);
  EXPECT_EQ(big->color, "#fff");
}

// Dates are read with one-digit months and days and with surrounding spaces, and are written
// zero-padded.
TEST(Pause, ReadsLooseDatesAndWritesFixedOnes) {
  const Result<Pause> p =
      json::from_text<Pause>(R"({"class_id":"c","starts_on":"2025-2-3","ends_on":" 2025-02-03 "})");
  ASSERT_TRUE(p.ok()) << p.message();
  EXPECT_EQ(json::to_string(*p), R"({"class_id":"c","starts_on":"2025-02-03","ends_on":"2025-02-03"})");

  // A day past the end of its month is out of range. Column 17 is the closing quote of that date.
  const Result<Pause> bad = json::from_text<Pause>(R"(["c","2025-02-30","2025-03-01"])");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message(), "input is out of range at line 1 column 17");
}

// The Value path refuses an array that is too long with a different message from one that is too
// short, and refuses a value that is neither an array nor an object.
TEST(PlanElements, FromValueRefuseLongArraysAndOtherTypes) {
  const Result<Pause> long_pause =
      json::from_value<Pause>(*json::parse(R"(["c","2025-02-03","2025-02-04","x"])"));
  ASSERT_FALSE(long_pause.ok());
  EXPECT_EQ(long_pause.message(), "invalid length 4, expected fewer elements in array");
  const Result<Class> not_a_class = json::from_value<Class>(*json::parse(R"("c")"));
  ASSERT_FALSE(not_a_class.ok());
  EXPECT_EQ(not_a_class.message(), "invalid type: string \"c\", expected struct Class");
  const Result<Rule> short_rule = json::from_value<Rule>(*json::parse(R"(["r","c","p",1,"08:00","09:00"])"));
  ASSERT_FALSE(short_rule.ok());
  EXPECT_EQ(short_rule.message(), "invalid length 6, expected struct Rule with 7 elements");
}

}  // namespace
}  // namespace vantoro::records
