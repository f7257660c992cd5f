/*
 * Tests the exact text of logbook lines and that every entry kind writes and reads back under its
 * own key. The helper open_participation builds an open ad-hoc participation fact.
 */
#include "shared/records/logbook_entry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vantoro::records {
namespace {

using namespace std::chrono_literals;

constexpr time::Instant kAt{1741591800s + 250ms};  // 2025-03-10T07:30:00.250Z

Fact open_participation() {
  Fact fact;
  fact.id = "0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11";
  fact.lesson = AdhocLesson{"s1"};
  fact.kind = FactKind::Participation;
  fact.reason = "manual";
  fact.from = "2025-03-10T07:30:00.000Z";
  return fact;
}

TEST(LogbookLine, WritesTheHeadInOrderThenTheEntry) {
  // Head members appear in field order before the entry. The 64-character prev has the length of a
  // SHA-256 hex text.
  LogbookLineHead head{7, std::string(64, 'a'), kAt, "42", 123456};
  EXPECT_EQ(write_logbook_line(head, open_participation()),
            R"({"v":1,"seq":7,"prev":")" + std::string(64, 'a') +
                R"(","at":"2025-03-10T07:30:00.250Z","boot":"42","mono":123456,)"
                R"("fact":{"id":"0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11","lesson":{"session_id":"s1"},)"
                R"("kind":"participation","reason":"manual","from":"2025-03-10T07:30:00.000Z","to":null}})");
}

TEST(LogbookLine, FirstLineOfANewFileCarriesInstalled) {
  // A first line: seq 1, an empty prev and the installed flag set on the start entry.
  LogbookLineHead head{1, "", kAt, "", 0};
  EXPECT_EQ(write_logbook_line(head, StartEntry{"0.2.0", true}),
            R"({"v":1,"seq":1,"prev":"","at":"2025-03-10T07:30:00.250Z","boot":"","mono":0,)"
            R"("start":{"version":"0.2.0","installed":true}})");
}

TEST(LogbookEntry, EveryKindRoundTripsUnderItsKey) {
  const json::Value auto_join = json::parse(R"({"auto_join":{"c1":true}})").value();
  const struct {
    LogbookEntry entry;
    std::string text;
  } cases[] = {
      {StartEntry{"0.2.0", false}, R"({"start":{"version":"0.2.0"}})"},
      {StartEntry{"0.2.0", true}, R"({"start":{"version":"0.2.0","installed":true}})"},
      {SettingsEntry{{auto_join}}, R"({"settings":{"auto_join":{"c1":true}}})"},
      {ClockChange{"2025-03-10T07:30:00.000Z", "2025-03-10T08:30:00.000Z"},
       R"({"clock":{"old":"2025-03-10T07:30:00.000Z","new":"2025-03-10T08:30:00.000Z"}})"},
      {PlanEntry{{json::Value(nullptr)}}, R"({"plan":null})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::to_string(c.entry), c.text);
    auto back = json::from_text<LogbookEntry>(c.text);
    ASSERT_TRUE(back) << back.message();
    EXPECT_EQ(*back, c.entry) << c.text;
  }
  // The fact alternative is round-tripped separately, through the same key-wrapped form as the
  // table entries.
  auto fact = json::from_text<LogbookEntry>(json::to_string(LogbookEntry{open_participation()}));
  ASSERT_TRUE(fact);
  EXPECT_EQ(*fact, LogbookEntry{open_participation()});
}

}  // namespace
}  // namespace vantoro::records
