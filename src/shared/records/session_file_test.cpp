/*
 * Tests session.json in both directions. The writer is held to the exact pretty-printed text for
 * three sessions: a bare one, one with a lesson, and one with the trusted end and a frozen
 * session. Each of those texts must read back equal. The reader is then tried on object and array
 * forms with and without a lesson, and broken files must fail with fixed message prefixes.
 * bare_session gives every test the same base, so the expected texts differ only where a test sets
 * members.
 */
#include "shared/records/session_file.h"

#include <gtest/gtest.h>

namespace vantoro::records {
namespace {

// Only mode, lock type and end are set; every other member keeps its default, so source is
// "unknown", both lists are empty and lesson, ends_at_trusted and frozen_under_lesson are absent.
PersistedSession bare_session() {
  PersistedSession s;
  s.mode = "blocklist";
  s.lock_type = "timer";
  s.ends_at_unix = 1741591800;
  return s;
}

// Nine members rather than eleven: ends_at_trusted and frozen_under_lesson are omit_when_absent
// and left out, while lesson has only with_default and so is still written, as null.
TEST(PersistedSession, WritesPrettyJsonWithNineMembers) {
  EXPECT_EQ(write_persisted_session(bare_session()),
            "{\n"
            "  \"source\": \"unknown\",\n"
            "  \"mode\": \"blocklist\",\n"
            "  \"app_list\": [],\n"
            "  \"website_blocking_active\": false,\n"
            "  \"web_mode\": \"\",\n"
            "  \"web_domains\": [],\n"
            "  \"lock_type\": \"timer\",\n"
            "  \"ends_at_unix\": 1741591800,\n"
            "  \"lesson\": null\n"
            "}");
}

TEST(PersistedSession, WritesTheLessonAndItsProfileSorted) {
  PersistedSession s = bare_session();
  s.app_list = {"chrome.exe", "discord.exe"};
  s.website_blocking_active = true;
  s.web_mode = "allowlist";
  s.web_domains = {"moodle.ch"};
  // session_id is nullopt and is written as null. The profile is parsed from text with its keys
  // out of order, and the expected text shows them sorted at every depth: a before z, b before y.
  // The record's own members keep their field order.
  s.lesson = LessonInfo{"class-1", std::nullopt, "2025-03-10T07:30:00.000Z",
                        *json::parse(R"({"z":1,"a":{"y":[],"b":"x"}})")};
  const std::string text = write_persisted_session(s);
  EXPECT_EQ(text,
            "{\n"
            "  \"source\": \"unknown\",\n"
            "  \"mode\": \"blocklist\",\n"
            "  \"app_list\": [\n"
            "    \"chrome.exe\",\n"
            "    \"discord.exe\"\n"
            "  ],\n"
            "  \"website_blocking_active\": true,\n"
            "  \"web_mode\": \"allowlist\",\n"
            "  \"web_domains\": [\n"
            "    \"moodle.ch\"\n"
            "  ],\n"
            "  \"lock_type\": \"timer\",\n"
            "  \"ends_at_unix\": 1741591800,\n"
            "  \"lesson\": {\n"
            "    \"class_id\": \"class-1\",\n"
            "    \"session_id\": null,\n"
            "    \"starts_at\": \"2025-03-10T07:30:00.000Z\",\n"
            "    \"profile\": {\n"
            "      \"a\": {\n"
            "        \"b\": \"x\",\n"
            "        \"y\": []\n"
            "      },\n"
            "      \"z\": 1\n"
            "    }\n"
            "  }\n"
            "}");
  // The written text must read back to a session equal to s, the profile document included.
  const Result<PersistedSession> back = json::from_text<PersistedSession>(text);
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, s);
}

// The members added for a frozen session under a lesson and for the trusted end are written only when set, so
// every file without them keeps its form, and read back as written.
TEST(PersistedSession, WritesTheTrustedEndAndTheFrozenSessionUnderALessonOnlyWhenSet) {
  PersistedSession s = bare_session();
  // The trusted end is given in UTC with "Z", so it writes back as the same text. The frozen
  // session leaves its own ends_at_trusted unset, so that nested member is omitted as well.
  s.ends_at_trusted = time::parse_timestamp("2025-03-10T07:30:00Z").value();
  s.frozen_under_lesson = FrozenUnderLesson{"allowlist",       {"word.exe"}, true,        "blocklist",
                                            {"games.example"}, 1741592000,   std::nullopt};
  const std::string text = write_persisted_session(s);
  EXPECT_EQ(text,
            "{\n"
            "  \"source\": \"unknown\",\n"
            "  \"mode\": \"blocklist\",\n"
            "  \"app_list\": [],\n"
            "  \"website_blocking_active\": false,\n"
            "  \"web_mode\": \"\",\n"
            "  \"web_domains\": [],\n"
            "  \"lock_type\": \"timer\",\n"
            "  \"ends_at_unix\": 1741591800,\n"
            "  \"lesson\": null,\n"
            "  \"ends_at_trusted\": \"2025-03-10T07:30:00Z\",\n"
            "  \"frozen_under_lesson\": {\n"
            "    \"mode\": \"allowlist\",\n"
            "    \"app_list\": [\n"
            "      \"word.exe\"\n"
            "    ],\n"
            "    \"website_blocking_active\": true,\n"
            "    \"web_mode\": \"blocklist\",\n"
            "    \"web_domains\": [\n"
            "      \"games.example\"\n"
            "    ],\n"
            "    \"ends_at_unix\": 1741592000\n"
            "  }\n"
            "}");
  // Both omit_when_absent members come back set, and the whole session compares equal.
  const Result<PersistedSession> back = json::from_text<PersistedSession>(text);
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, s);
}

TEST(PersistedSession, ReadsWhatTheRestoreNeeds) {
  // Every member a session needs, with ends_at_unix 5; the cases below add no lesson, a null one
  // or an object.
  const std::string base =
      R"("source":"unknown","mode":"allowlist","app_list":["a.exe"],"website_blocking_active":false,)"
      R"("web_mode":"blocklist","web_domains":[],"lock_type":"frozen","ends_at_unix":5)";
  struct Case {
    std::string text;
    bool has_lesson;
  };
  // In object form a lesson may be missing or null, and unknown keys such as version and extra are
  // skipped at either level. LessonInfo's optional members may be left out, but profile may not.
  // In array form members go by position: the lesson is the ninth element or is left off. A lesson
  // given as [null,"s",null,{}] fills class_id, session_id, starts_at and profile in order.
  const Case cases[] = {
      {"{" + base + "}", false},
      {"{" + base + R"(,"lesson":null})", false},
      {"{" + base + R"(,"version":3,"lesson":{"profile":null,"extra":[1]}})", true},
      {R"(["unknown","allowlist",["a.exe"],false,"blocklist",[],"frozen",5])", false},
      {R"(["unknown","allowlist",["a.exe"],false,"blocklist",[],"frozen",5,null])", false},
      {R"(["unknown","allowlist",["a.exe"],false,"blocklist",[],"frozen",5,[null,"s",null,{}]])", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<PersistedSession> s = json::from_text<PersistedSession>(c.text);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(s->lesson.has_value(), c.has_lesson);
    EXPECT_EQ(s->ends_at_unix, 5u);
  }
  // A null profile is kept as a JSON null inside a present lesson; it does not turn into no
  // lesson.
  const auto lesson = json::from_text<PersistedSession>("{" + base + R"(,"lesson":{"profile":null}})");
  ASSERT_TRUE(lesson.ok());
  EXPECT_TRUE(lesson->lesson->profile.is_null());
}

TEST(PersistedSession, RefusesBrokenFiles) {
  const std::string rest = R"("mode":"allowlist","app_list":[],"website_blocking_active":false,)"
                           R"("web_mode":"blocklist","web_domains":[],"lock_type":"timer")";
  struct Case {
    std::string text;
    const char* error;
  };
  // Only prefixes are compared, since the column differs per case. source has no default and is
  // required, although the restore ignores it. The array form has eleven slots: seven elements are
  // too few, and a twelfth is reported as trailing characters. The tenth slot is ends_at_trusted
  // and refuses an integer. A three-element LessonInfo array is short of its four.
  const Case cases[] = {
      {"{" + rest + R"(,"ends_at_unix":5})", "missing field `source` at line 1 column "},
      {R"({"source":"unknown",)" + rest + R"(,"ends_at_unix":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column "},
      {R"({"source":"unknown",)" + rest + R"(,"ends_at_unix":5,"lesson":{"class_id":null}})",
       "missing field `profile` at line 1 column "},
      {R"(["unknown","allowlist",[],false,"blocklist",[],"timer"])",
       "invalid length 7, expected struct PersistedSession with 11 elements at line 1 column "},
      {R"(["unknown","allowlist",[],false,"blocklist",[],"timer",5,null,1])",
       "invalid type: integer `1`, expected an RFC 3339 formatted date and time string at line 1 column "},
      {R"(["unknown","allowlist",[],false,"blocklist",[],"timer",5,null,null,null,1])",
       "trailing characters at line 1 column "},
      {R"(["unknown","allowlist",[],false,"blocklist",[],"timer",5,[null,null,null]])",
       "invalid length 3, expected struct LessonInfo with 4 elements at line 1 column "},
      {"5", "invalid type: integer `5`, expected struct PersistedSession at line 1 column "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<PersistedSession> s = json::from_text<PersistedSession>(c.text);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().starts_with(c.error)) << s.message();
  }
}

}  // namespace
}  // namespace vantoro::records
