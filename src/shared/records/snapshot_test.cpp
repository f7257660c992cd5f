/*
 * Tests StudentSnapshot as the backend sends it and as this program writes it. Text read directly
 * and text read through a parsed document give equal snapshots. The loose forms are normalized
 * into one compact written text, and that text reads back to the same snapshot. Broken input fails
 * with the same message from both readers, except that from_text adds a position.
 * validate_snapshot is then checked on its own rules.
 */
#include <gtest/gtest.h>

#include <string>

#include "shared/records/plan.h"
#include "shared/records/schedule.h"

namespace vantoro::records {
namespace {

constexpr const char* kProfile =
    R"({"id":"p1","name":"Mathe","app_mode":"allowlist","app_exceptions":["word.exe"],"web_mode":"blocklist",)"
    R"("web_allowed":[],"web_blocked":["youtube.com"]})";

// A snapshot as the backend sends it, members in any order, with keys this program does not know.
std::string snapshot_text(const std::string& generated_at = R"("2025-03-01 08:00:00+01:00")") {
  // generated_at is spliced in unquoted, so a caller passes the JSON token itself: a quoted
  // string, or null.
  return std::string(R"({"schema_version":1,"generated_at":)") + generated_at + R"(,"student_profiles":[)" +
         kProfile +
         R"(],"classes":[{"id":"c1","name":"3a","teacher":"Frau Muster","schedule_version":4,"room":"B12"}],)"
         R"("schedules":[{"id":"r1","class_id":"c1","profile_id":"p1","day":1,"start_time":"8:00",)"
         R"("end_time":"08:45","timezone":"Europe/Zurich","note":"x"}],"teacher_profiles":[],)"
         R"("pauses":[{"class_id":"c1","starts_on":"2025-4-7","ends_on":"2025-04-18"}],"extra":{"a":[1]}})";
}

// The normalized form of snapshot_text. "2025-03-01 08:00:00+01:00" becomes
// "2025-03-01T07:00:00Z", an hour back to UTC; "8:00" becomes "08:00:00" and "2025-4-7" becomes
// "2025-04-07". The unknown keys room, note and extra vanish, absent optional members are written
// as null, and ipad_vaults is written as [].
constexpr const char* kWritten =
    R"({"schema_version":1,"generated_at":"2025-03-01T07:00:00Z","student_profiles":[{"id":"p1","name":"Mathe",)"
    R"("description":null,"color":null,"icon_name":null,"app_mode":"allowlist","app_exceptions":["word.exe"],)"
    R"("web_mode":"blocklist","web_allowed":[],"web_blocked":["youtube.com"],"ipad_vaults":[]}],)"
    R"("classes":[{"id":"c1","name":"3a","color":null,"teacher":"Frau Muster","schedule_version":4}],)"
    R"("schedules":[{"id":"r1","class_id":"c1","profile_id":"p1","day":1,"start_time":"08:00:00",)"
    R"("end_time":"08:45:00","timezone":"Europe/Zurich"}],"teacher_profiles":[],)"
    R"("pauses":[{"class_id":"c1","starts_on":"2025-04-07","ends_on":"2025-04-18"}]})";

// The written text must read back to the same snapshot, which makes kWritten a fixed point of
// reading and writing.
TEST(StudentSnapshot, ReadsFromTextAndValueAndWritesTheFixedForms) {
  const Result<StudentSnapshot> from_text = json::from_text<StudentSnapshot>(snapshot_text());
  ASSERT_TRUE(from_text.ok()) << from_text.message();
  EXPECT_EQ(json::to_string(*from_text), kWritten);

  const Result<StudentSnapshot> from_value = json::from_value<StudentSnapshot>(*json::parse(snapshot_text()));
  ASSERT_TRUE(from_value.ok()) << from_value.message();
  EXPECT_EQ(*from_value, *from_text);

  const Result<StudentSnapshot> again = json::from_text<StudentSnapshot>(kWritten);
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(*again, *from_text);
  EXPECT_TRUE(validate_snapshot(*again).ok());
}

TEST(StudentSnapshot, AsADocumentItsMembersStandInByteOrder) {
  // Through a json::Value the members come out sorted by key bytes instead of in field order. The
  // value still reads back to an equal snapshot.
  const std::string text =
      json::to_string(json::to_value(*json::from_text<StudentSnapshot>(snapshot_text())));
  EXPECT_TRUE(
      text.starts_with(R"({"classes":[{"color":null,"id":"c1","name":"3a","schedule_version":4,)"
                       R"("teacher":"Frau Muster"}],"generated_at":"2025-03-01T07:00:00Z","pauses":[)"))
      << text;
  EXPECT_NE(text.find(R"("schedules":[{"class_id":"c1","day":1,"end_time":"08:45:00","id":"r1",)"
                      R"("profile_id":"p1","start_time":"08:00:00","timezone":"Europe/Zurich"}])"),
            std::string::npos)
      << text;
  const Result<StudentSnapshot> back =
      json::from_value<StudentSnapshot>(json::to_value(*json::from_text<StudentSnapshot>(kWritten)));
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, *json::from_text<StudentSnapshot>(kWritten));
}

TEST(StudentSnapshot, RefusesWhatItCannotHold) {
  struct Case {
    std::string text;
    const char* error;
  };
  // kWritten cut just before its pauses member and closed again, so that pauses is the only member
  // missing.
  const std::string no_pauses =
      std::string(kWritten).substr(0, std::string(kWritten).find(R"(,"pauses")")) + "}";
  const Case cases[] = {
      {snapshot_text(R"("2025-03-01T08:00Z")"), "input contains invalid characters"},
      {snapshot_text("null"), "invalid type: null, expected an RFC 3339 formatted date and time string"},
      {no_pauses, "missing field `pauses`"},
      {R"({"schema_version":1,"generated_at":"2025-03-01T07:00:00Z","student_profiles":[],"schedules":[],)"
       R"("teacher_profiles":[]})",
       "missing field `classes`"},
      {R"([1,"2025-03-01T07:00:00Z",[],[],[],[]])",
       "invalid length 6, expected struct StudentSnapshot with 7 elements"},
      {R"({"schema_version":1,"generated_at":"2025-03-01T07:00:00Z","student_profiles":[],"classes":null,)"
       R"("schedules":[],"teacher_profiles":[],"pauses":[]})",
       "invalid type: null, expected a sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<StudentSnapshot> from_text = json::from_text<StudentSnapshot>(c.text);
    ASSERT_FALSE(from_text.ok());
    EXPECT_TRUE(from_text.message().starts_with(std::string(c.error) + " at line 1 column "))
        << from_text.message();
    const Result<json::Value> document = json::parse(c.text);
    ASSERT_TRUE(document.ok());
    const Result<StudentSnapshot> from_value = json::from_value<StudentSnapshot>(*document);
    ASSERT_FALSE(from_value.ok());
    EXPECT_EQ(from_value.message(), c.error);
  }
  // From a document, an array with more than seven elements is refused with a length message. The
  // seven-element array below reads fine from text.
  const Result<StudentSnapshot> eight =
      json::from_value<StudentSnapshot>(*json::parse(R"([1,"2025-03-01T07:00:00Z",[],[],[],[],[],0])"));
  ASSERT_FALSE(eight.ok());
  EXPECT_EQ(eight.message(), "invalid length 8, expected fewer elements in array");
  EXPECT_TRUE(json::from_text<StudentSnapshot>(R"([1,"2025-03-01T07:00:00Z",[],[],[],[],[]])").ok());
}

TEST(StudentSnapshot, ValidatesItsOwnLists) {
  StudentSnapshot s = *json::from_text<StudentSnapshot>(kWritten);
  s.schema_version = 2;
  EXPECT_EQ(validate_snapshot(s).message(), "Unsupported snapshot version");
  s.schema_version = 1;
  // With classes emptied, the schedule and the pause still name c1, and validation then fails with
  // the schedule message.
  s.classes.clear();
  EXPECT_EQ(validate_snapshot(s).message(), "Invalid schedule data");
}

// A record written directly keeps field order, unlike the sorted keys a json::Value gives.
TEST(ScheduleOccurrence, IsHandedOnAsAnObjectInFieldOrder) {
  EXPECT_EQ(json::to_string(ScheduleOccurrence{"r", "c", "p", "s", "e"}),
            R"({"schedule_id":"r","class_id":"c","profile_id":"p","starts_at":"s","ends_at":"e"})");
}

}  // namespace
}  // namespace vantoro::records
