/*
 * Tests the JSON form of the ledger's saved state and its parts: facts, lessons and timestamps.
 * Each test reads text with json::from_text, compares the result with values built in code, and
 * writes it back with json::to_string to pin down the exact keys, their order and their spelling.
 * Reading accepts objects, positional arrays and short forms that fall back to defaults. One bad
 * member makes the whole text fail, with a message that ends in a line and column. The helpers at
 * and open_fact build the values that the cases share.
 */
#include "shared/records/ledger_records.h"

#include <gtest/gtest.h>

#include "shared/time/text.h"

namespace vantoro::records {
namespace {

// The exact text a default Saved writes: all eight members in a fixed order, absent values as null
// and empty lists and maps as [] and {}. Tests compare against it byte for byte.
constexpr const char* kEmptySaved =
    R"({"current":null,"decisions":[],"settings":{},"known":[],"idle":null,"alive":null,"stopped":null,)"
    R"("scheduled":null})";

// Expects a text that parse_timestamp accepts, because it takes the value straight out of the
// result.
time::Instant at(const char* text) { return *time::parse_timestamp(text); }

// A DeviceIdle fact with an id and a start but no to, lesson or reason. Other cases copy it and
// change only what they test.
Fact open_fact() {
  Fact f;
  f.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  f.kind = FactKind::DeviceIdle;
  f.from = "2025-03-10T07:30:00.000Z";
  return f;
}

// An empty object, a one-element array holding null (with or without spaces) and the full written
// form all read as the default value.
TEST(Saved, EmptyObjectAndOneNullAreTheEmptyState) {
  for (const char* text : {"{}", "[null]", " [ null ] ", kEmptySaved}) {
    SCOPED_TRACE(text);
    const Result<Saved> saved = json::from_text<Saved>(text);
    ASSERT_TRUE(saved.ok()) << saved.message();
    EXPECT_EQ(*saved, Saved{});
    // Every spelling writes back as kEmptySaved, so the form a text was read in does not survive a
    // round trip.
    EXPECT_EQ(json::to_string(*saved), kEmptySaved);
  }
  // An empty array is refused even though [null] is accepted. The message gives the expected count
  // of 8, and column 2 is the closing bracket.
  const Result<Saved> empty_array = json::from_text<Saved>("[]");
  ASSERT_FALSE(empty_array.ok());
  EXPECT_EQ(empty_array.message(),
            "invalid length 0, expected struct Saved with 8 elements at line 1 column 2");
}

TEST(Saved, RoundTripsAFullState) {
  Saved s;
  Fact participation = open_fact();
  participation.kind = FactKind::Participation;
  participation.reason = "auto";
  participation.lesson = ScheduledLesson{"rule-1", "2025-03-10T07:30:00.000Z"};
  Fact lapse = open_fact();
  lapse.kind = FactKind::ProtectionOff;
  lapse.reason = "app_closed";
  s.current = Current{"student-1", participation, at("2025-03-10T08:15:00Z"), open_fact(), {lapse}};
  Fact decision = open_fact();
  decision.kind = FactKind::Decision;
  decision.reason = "declined";
  decision.lesson = AdhocLesson{"live-7"};
  s.decisions = {Decision{"student-2", decision, at("2025-03-10T09:00:00.25Z")}};
  s.settings = {{"b", *json::parse(R"({"signed_in":true,"auto_join":{"z":false,"a":true}})")},
                {"a", *json::parse("[1,2.5,null]")}};
  s.known = {
      Known{"student-1", ScheduledLesson{"rule-1", "2025-03-10T07:30:00.000Z"}, at("2025-03-10T08:15:00Z"),
            std::nullopt},
      Known{"student-2", AdhocLesson{"live-7"}, at("2025-03-10T09:00:00Z"), at("2025-03-10T08:20:00Z")}};
  s.idle = Idle{at("2025-03-10T07:00:00Z"), "sleep"};
  s.alive = Alive{at("2025-03-10T07:31:02.123456789Z"), "17", 123456};
  // The lowest instant the type holds, used to show that it is still written as an ordinary
  // timestamp text.
  s.stopped = time::kEarliestInstant;
  s.scheduled = at("2025-03-10T06:00:00Z");

  const std::string text = json::to_string(s);
  EXPECT_NE(
      text.find(R"("settings":{"a":[1,2.5,null],"b":{"auto_join":{"a":true,"z":false},"signed_in":true}})"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("stopped":"1678-01-01T00:00:00Z")"), std::string::npos) << text;
  // A leave's mark only where there is one.
  EXPECT_NE(text.find(R"("ends_at":"2025-03-10T08:15:00Z"},{"student":"student-2")"), std::string::npos)
      << text;
  // When left is set, it follows ends_at inside the same Known object.
  EXPECT_NE(text.find(R"("ends_at":"2025-03-10T09:00:00Z","left":"2025-03-10T08:20:00Z"})"),
            std::string::npos)
      << text;
  // The whole state is written on one line.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const Result<Saved> back = json::from_text<Saved>(text);
  ASSERT_TRUE(back.ok()) << back.message();
  // Reading the text back gives an equal value, and writing that value gives the same text, so the
  // written form is stable.
  EXPECT_EQ(*back, s);
  EXPECT_EQ(json::to_string(*back), text);
}

// Saved given as an array with only its first member, current, and current given without its off
// list.
TEST(Saved, ReadsShortFormsWithDefaults) {
  const char* current = R"({"student":"s","fact":{"id":"x","kind":"participation","from":"f","to":null},)"
                        R"("ends_at":"2025-03-10T08:30:00+01:00","idle":null})";
  const Result<Saved> saved = json::from_text<Saved>(std::string("[") + current + "]");
  ASSERT_TRUE(saved.ok()) << saved.message();
  ASSERT_TRUE(saved->current.has_value());
  // A missing off reads as an empty list and is then written out as [].
  EXPECT_TRUE(saved->current->off.empty());
  EXPECT_FALSE(saved->current->idle.has_value());
  EXPECT_EQ(time::format_timestamp(saved->current->ends_at), "2025-03-10T07:30:00Z");
  EXPECT_EQ(
      json::to_string(*saved),
      R"({"current":{"student":"s","fact":{"id":"x","kind":"participation","from":"f","to":null},)"
      R"("ends_at":"2025-03-10T07:30:00Z","idle":null,"off":[]},"decisions":[],"settings":{},"known":[],)"
      R"("idle":null,"alive":null,"stopped":null,"scheduled":null})");

  // alive given as a two-element array of time and boot; the missing third position, mono, reads
  // as empty.
  const Result<Saved> alive = json::from_text<Saved>(R"({"alive":["2025-03-10T07:30:00.123Z","4"]})");
  ASSERT_TRUE(alive.ok()) << alive.message();
  EXPECT_EQ(alive->alive->boot, "4");
  EXPECT_FALSE(alive->alive->mono.has_value());
}

// Each case spoils exactly one member. Reading then yields no Saved at all, only the error for
// that member.
TEST(Saved, OneBadRecordMakesTheWholeTextUnreadable) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"decisions":[{"student":"s","fact":{"id":"x","kind":"Decision","from":"f","to":null},"ends_at":"2025-03-10T07:30:00Z"}]})",
       "unknown variant `Decision`, expected one of `participation`, `decision`, `device_idle`, "
       "`protection_off`, "
       "`no_record`"},
      {R"({"known":[{"student":"s","lesson":null,"ends_at":"2025-03-10T07:30:00Z"}]})",
       "data did not match any variant of untagged enum Lesson"},
      {R"({"stopped":"2025-03-10"})", "premature end of input"},
      {R"({"stopped":"0001-01-01T00:00:00Z"})", "input is out of range"},
      {R"({"stopped":17})",
       "invalid type: integer `17`, expected an RFC 3339 formatted date and time string"},
      {R"({"idle":{"since":"2025-03-10T07:30:00Z"}})", "missing field `reason`"},
      {R"({"idle":null,"idle":null})", "duplicate field `idle`"},
      {R"({"current":{"student":"s","fact":{"id":"x","kind":"participation","from":"f","to":null}}})",
       "missing field `ends_at`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<Saved> s = json::from_text<Saved>(c.text);
    ASSERT_FALSE(s.ok());
    // Only the start of the message is compared; the column part varies from case to case.
    EXPECT_TRUE(s.message().starts_with(std::string(c.error) + " at line 1 column ")) << s.message();
  }
}

// lesson, reason and end_reason are written only when set, whereas to is always written, as null
// while the fact is open.
TEST(Fact, LeavesOutAbsentMembersButWritesTo) {
  const Fact f = open_fact();
  const std::string text = json::to_string(f);
  EXPECT_EQ(text, R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","kind":"device_idle",)"
                  R"("from":"2025-03-10T07:30:00.000Z","to":null})");
  EXPECT_EQ(*json::from_text<Fact>(text), f);

  Fact closed = f;
  closed.kind = FactKind::Participation;
  closed.lesson = AdhocLesson{"live-1"};
  closed.reason = "manual";
  closed.to = "2025-03-10T08:00:00.000Z";
  closed.end_reason = "left";
  const std::string closed_text = json::to_string(closed);
  // The written order is id, lesson, kind, reason, from, to, end_reason, with lesson placed
  // between id and kind.
  EXPECT_EQ(closed_text, R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","lesson":{"session_id":"live-1"},)"
                         R"("kind":"participation","reason":"manual","from":"2025-03-10T07:30:00.000Z",)"
                         R"("to":"2025-03-10T08:00:00.000Z","end_reason":"left"})");
  EXPECT_EQ(*json::from_text<Fact>(closed_text), closed);
}

TEST(Fact, ReadsArrayAndTaggedForms) {
  // The array form goes by position in the same order as the written keys. Here the lesson and
  // end_reason positions hold null and read as absent.
  const Result<Fact> seven = json::from_text<Fact>(R"(["i",null,"no_record","log_cleared","a","b",null])");
  ASSERT_TRUE(seven.ok()) << seven.message();
  EXPECT_EQ(seven->kind, FactKind::NoRecord);
  EXPECT_FALSE(seven->end_reason.has_value());
  EXPECT_FALSE(seven->lesson.has_value());

  // Six elements are refused, because the array form needs all seven positions even where the
  // members are optional. Column 44 is the closing bracket.
  const Result<Fact> six = json::from_text<Fact>(R"(["i",null,"no_record","log_cleared","a","b"])");
  ASSERT_FALSE(six.ok());
  EXPECT_EQ(six.message(), "invalid length 6, expected struct Fact with 7 elements at line 1 column 44");

  // kind may also be written as a one-key object holding null, lesson may be null, and reason and
  // to may be missing.
  const Result<Fact> tagged =
      json::from_text<Fact>(R"({"id":"i","kind":{"protection_off":null},"from":"a","lesson":null})");
  ASSERT_TRUE(tagged.ok()) << tagged.message();
  EXPECT_EQ(tagged->kind, FactKind::ProtectionOff);
}

// Lesson has no tag. A text reads as the scheduled form when schedule_id and start are both
// strings; otherwise it reads as the ad-hoc form when session_id is a string; otherwise it is
// refused.
TEST(Lesson, ReadsUntaggedForms) {
  struct Case {
    const char* text;
    const char* written;  // null: the Lesson error
    // Read as lessons.json is: only the members of the written form.
    bool strict_reads = false;
  };
  const Case cases[] = {
      {R"({"schedule_id":"r","start":"s"})", R"({"schedule_id":"r","start":"s"})", true},
      {R"({"start":"s","x":[1],"schedule_id":"r","session_id":"live"})",
       R"({"schedule_id":"r","start":"s"})"},
      {R"({"schedule_id":"r","start":5,"session_id":"live"})", R"({"session_id":"live"})"},
      {R"({"session_id":"live"})", R"({"session_id":"live"})", true},
      {R"({"session_id":"live","stbrt":"s"})", R"({"session_id":"live"})"},
      {R"({"schedule_id":"r"})", nullptr},
      {R"({})", nullptr},
      {R"(["r","s"])", nullptr},
      {R"(null)", nullptr},
      {R"("live")", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // With UnknownFields::Refuse, a text reads only when it holds exactly the members of one form;
    // any extra or misspelt key makes it fail.
    const Result<Lesson> strict = json::from_text<Lesson>(c.text, json::UnknownFields::Refuse);
    EXPECT_EQ(strict.ok(), c.strict_reads) << (strict.ok() ? "" : strict.message());
    const Result<Lesson> lesson = json::from_text<Lesson>(c.text);
    if (c.written == nullptr) {
      ASSERT_FALSE(lesson.ok());
      EXPECT_TRUE(
          lesson.message().starts_with("data did not match any variant of untagged enum Lesson at line 1"))
          << lesson.message();
    } else {
      ASSERT_TRUE(lesson.ok()) << lesson.message();
      EXPECT_EQ(json::to_string(*lesson), c.written);
    }
  }
  // Text left over after the value makes the read fail.
  EXPECT_FALSE(json::from_text<Lesson>(R"({"session_id":"x"} x)").ok());
}

TEST(Timestamps, ReadAnyOffsetAndWriteUtc) {
  struct Case {
    const char* read;
    const char* written;
  };
  const Case cases[] = {
      {"2025-03-10T08:30:00+01:00", "2025-03-10T07:30:00Z"},
      {"2025-03-10T07:30:00.25Z", "2025-03-10T07:30:00.250Z"},
      {"2025-03-10T07:30:00.123456Z", "2025-03-10T07:30:00.123456Z"},
      {"2025-03-10T07:30:00.000000001Z", "2025-03-10T07:30:00.000000001Z"},
  };
  for (const auto& c : cases) {
    // Each timestamp is read as the since member of an idle record inside Saved, so it goes
    // through the same reader as saved state.
    const std::string text = std::string(R"({"since":")") + c.read + R"(","reason":"off"})";
    const Result<Saved> saved = json::from_text<Saved>(std::string(R"({"idle":)") + text + "}");
    ASSERT_TRUE(saved.ok()) << saved.message();
    EXPECT_EQ(time::format_timestamp(saved->idle->since), c.written);
  }
}

}  // namespace
}  // namespace vantoro::records
