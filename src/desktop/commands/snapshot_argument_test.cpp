// The plan argument of project_class_schedule: what reads, and the texts of what does not.
#include "desktop/commands/snapshot_argument.h"

#include <gtest/gtest.h>

#include "desktop/commands/command_fixture.h"

namespace vantoro::desktop::commands {
namespace {

// A profile that reads as it is; cases patch one substring of it with replaced. It has app_source
// and no ipad_vaults.
constexpr std::string_view kProfile =
    R"({"id":"p1","name":"Mathe","description":"d","color":null,"icon_name":null,"app_mode":"allowlist",)"
    R"("app_exceptions":["word.exe"],"web_mode":"blocklist","web_allowed":[],"web_blocked":["x.ch"],)"
    R"("app_source":null})";
// The one class of the plan, with the id the rule and the pause refer to.
constexpr std::string_view kClass =
    R"({"id":"c1","name":"3a","color":null,"teacher":"T","schedule_version":4})";
// A Monday (day 1) lesson in Zurich time; cases patch its day or start_time.
constexpr std::string_view kRule =
    R"({"id":"r1","class_id":"c1","profile_id":"p1","day":1,"start_time":"08:15","end_time":"09:00",)"
    R"("timezone":"Europe/Zurich"})";
// A pause of class c1; dropping it from the plan tests the required pauses key.
constexpr std::string_view kPause = R"({"class_id":"c1","starts_on":"2025-04-07","ends_on":"2025-04-18"})";

// A text with the first FROM replaced by TO.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  // When FROM is missing, EXPECT_NE marks the test failed but the text is still returned
  // unchanged, so a patch that misses is reported rather than silently letting a case pass.
  std::string out(text);
  const std::size_t at = out.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

// A plan with one of each record, its parts replaceable.
std::string plan(std::string_view profile = kProfile, std::string_view rule = kRule,
                 std::string_view top_extra = "") {
  // Keys come in the order schema_version, generated_at, student_profiles, classes, schedules,
  // teacher_profiles, pauses. top_extra lands after pauses, before the closing brace, so it must
  // start with a comma.
  return R"({"schema_version":1,"generated_at":"2025-03-01T08:00:00+01:00","student_profiles":[)" +
         std::string(profile) + R"(],"classes":[)" + std::string(kClass) + R"(],"schedules":[)" +
         std::string(rule) + R"(],"teacher_profiles":[],"pauses":[)" + std::string(kPause) + "]" +
         std::string(top_extra) + "}";
}

// A text that does not parse returns the parser's error, so every case text must be well-formed
// JSON to reach snapshot_from_argument.
Result<records::StudentSnapshot> read(const std::string& text) {
  auto document = json::parse(text);
  if (!document.ok()) return document.error();
  return snapshot_from_argument(*document);
}

TEST(SnapshotFromArgument, ReadsByNameOrPositionAndNamesTheFirstFaultInKeyOrder) {
  struct Case {
    std::string text;
    std::string_view error;  // empty: reads
  };
  // Values that read here can still be refused later. Day 9 and a start after the end read, since
  // judging them is validate_snapshot's job, and schema_version 2 reads too. The array form needs
  // exactly 7 elements in key order; 6 gives an invalid length.
  const Case cases[] = {
      {plan(), ""},
      {plan(kProfile, kRule, R"(,"extra":{"a":[1]})"), ""},
      {plan(replaced(kProfile, R"("id":"p1")", R"("id":"p1","room":"B12")")), ""},
      {plan(replaced(kProfile, R"("description":"d")", R"("description":null)")), ""},
      {plan(replaced(kProfile, R"("name":"Mathe")", R"("name":null)")),
       "invalid type: null, expected a string"},
      {plan(replaced(kProfile, R"(,"app_source":null)", R"(,"ipad_vaults":null)")),
       "invalid type: null, expected a sequence"},
      {plan(replaced(kProfile, R"("app_mode":"allowlist")", R"("app_mode":{"blocklist":null})")), ""},
      {plan(replaced(kProfile, R"("app_mode":"allowlist")", R"("app_mode":"Allowlist")")),
       "unknown variant `Allowlist`, expected `allowlist` or `blocklist`"},
      {R"({"schema_version":2,"generated_at":"2025-03-01T07:00:00Z","student_profiles":[],"classes":[],)"
       R"("schedules":[],"teacher_profiles":[],"pauses":[]})",
       ""},
      {plan(kProfile, replaced(kRule, R"("day":1)", R"("day":9)")), ""},
      {plan(kProfile, replaced(kRule, R"("start_time":"08:15")", R"("start_time":"10:00")")), ""},
      {plan(kProfile, replaced(kRule, R"("day":1)", R"("day":1.0)")),
       "invalid type: floating point `1.0`, expected u32"},
      {plan(kProfile, replaced(kRule, R"("day":1)", R"("day":-1)")),
       "invalid value: integer `-1`, expected u32"},
      {plan(kProfile, replaced(kRule, "Europe/Zurich", "europe/zurich")),
       "failed to parse timezone: 'europe/zurich'"},
      // Several faults: the first in byte order of the keys (app_mode before name) is named.
      {plan(replaced(replaced(kProfile, R"("name":"Mathe")", R"("name":1)"), R"("app_mode":"allowlist")",
                     R"("app_mode":"x")")),
       "unknown variant `x`, expected `allowlist` or `blocklist`"},
      {replaced(plan(), R"(,"pauses":[)" + std::string(kPause) + "]", ""), "missing field `pauses`"},
      {R"([1,"2025-03-01T07:00:00Z",[],[],[],[],[]])", ""},
      {R"([1,"2025-03-01T07:00:00Z",[],[],[],[]])",
       "invalid length 6, expected struct StudentSnapshot with 7 elements"},
      {R"("plan")", "invalid type: string \"plan\", expected struct StudentSnapshot"},
      {"null", "invalid type: null, expected struct StudentSnapshot"},
      {"7", "invalid type: integer `7`, expected struct StudentSnapshot"},
  };
  // Because ASSERT_FALSE returns from the test function, a case that reads when it should fail
  // stops the remaining cases.
  for (const Case& c : cases) {
    // Tags every failure with the case text, since the cases share one loop.
    SCOPED_TRACE(c.text);
    const auto snapshot = read(c.text);
    if (c.error.empty()) {
      // Prints the reader's message when a case expected to read does not.
      EXPECT_TRUE(snapshot.ok()) << snapshot.message();
    } else {
      ASSERT_FALSE(snapshot.ok());
      EXPECT_EQ(snapshot.message(), c.error);
    }
  }
}

// Checks the values that come out. The one-member {"blocklist":null} form gives Mode::Blocklist,
// and a missing ipad_vaults gives an empty list. generated_at at 08:00+01:00 is written back as
// 07:00Z, and "08:15" equals "08:15:00".
TEST(SnapshotFromArgument, KeepsWhatTheRecordsHold) {
  const auto snapshot =
      read(plan(replaced(kProfile, R"("app_mode":"allowlist")", R"("app_mode":{"blocklist":null})")));
  ASSERT_TRUE(snapshot.ok()) << snapshot.message();
  const records::Profile& profile = snapshot->student_profiles.at(0);
  EXPECT_EQ(profile.app_mode, records::Mode::Blocklist);
  EXPECT_TRUE(profile.ipad_vaults.empty());
  EXPECT_EQ(profile.description, "d");
  EXPECT_FALSE(profile.color.has_value());
  EXPECT_EQ(json::to_string(snapshot->generated_at), R"("2025-03-01T07:00:00Z")");
  const auto with_seconds =
      read(plan(kProfile, replaced(kRule, R"("start_time":"08:15")", R"("start_time":"08:15:00")")));
  ASSERT_TRUE(with_seconds.ok());
  EXPECT_EQ(with_seconds->schedules.at(0).start_time, snapshot->schedules.at(0).start_time);
  EXPECT_EQ(snapshot->pauses.at(0).class_id, "c1");
}

// Runs commands through the same framework the page calls, so replies carry the framework's
// wording.
class SnapshotArgumentTest : public CommandFixture {};

// Errors in the snapshot come back prefixed with the argument and command names. A plan that reads
// is projected: rule r1, at 08:15 Zurich on Monday 2025-03-10 (UTC+01:00), starts at 07:15Z and
// ends at 08:00Z.
TEST_F(SnapshotArgumentTest, APlanThatDoesNotReadIsRefusedWithTheFrameworksText) {
  const std::string without_pauses = replaced(plan(), R"(,"pauses":[)" + std::string(kPause) + "]", "");
  EXPECT_EQ(
      call("project_class_schedule", R"({"snapshot":)" + without_pauses +
                                         R"(,"from":"2025-03-10T00:00:00Z","until":"2025-03-11T00:00:00Z"})"),
      UiReply::reject(
          "invalid args `snapshot` for command `project_class_schedule`: missing field `pauses`"));
  // until "x" is also bad here, but the reply names snapshot, so the snapshot key is judged first.
  EXPECT_EQ(call("project_class_schedule", R"({"snapshot":[],"from":"2025-03-10T00:00:00Z","until":"x"})"),
            UiReply::reject("invalid args `snapshot` for command `project_class_schedule`: invalid length 0, "
                            "expected struct StudentSnapshot with 7 elements"));
  // The duplicate member was already dropped by the parse: the last one counts.
  EXPECT_EQ(call("project_class_schedule",
                 replaced(plan(), R"("schema_version":1)", R"("schema_version":2,"schema_version":1)")
                         .insert(0, R"({"snapshot":)") +
                     R"(,"from":"2025-03-10T00:00:00Z","until":"2025-03-11T00:00:00Z"})"),
            UiReply::resolve(
                R"([{"schedule_id":"r1","class_id":"c1","profile_id":"p1",)"
                R"("starts_at":"2025-03-10T07:15:00.000000Z","ends_at":"2025-03-10T08:00:00.000000Z"}])"));
}

}  // namespace
}  // namespace vantoro::desktop::commands
