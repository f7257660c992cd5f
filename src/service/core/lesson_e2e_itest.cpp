// The real service program with the backend stand-in and a cached plan: a planned lesson joined by hand and
// left, and one joined by the timer for the student at the console, each recorded in lessons.json and the
// student's logbook.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/session.h"
#include "service/core/offline_sync_fixture.h"
#include "service/lessons/plan_cache.h"
#include "service/presence/ledger.h"
#include "service/presence/logbook.h"
#include "service/runtime/settings.h"
#include "shared/json/json.h"
#include "shared/records/ipc_response.h"
#include "shared/time/text.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/running_lesson.h"
#include "testing/standalone_service.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using vantoro::testing::eventually;
using vantoro::testing::read_or_empty;
using vantoro::testing::StandaloneService;

// Fixture on the planned-lesson base: start() must run before any request, saved() and the logbook
// helpers read what the service wrote.
class LessonEndToEnd : public testkit::PlannedLessonTest {
 protected:
  void start() {
    service = start_service(VANTORO_SERVICE_EXE, VANTORO_SEND);
    ASSERT_TRUE(service->ready());
    // The registration reply counts only if it begins with {"Account": (rfind at position 0 checks
    // just the prefix), so an error reply stops the test here.
    ASSERT_EQ(service->ask_as_app(R"({"RegisterAccount":{"access_token":")" + access_token + R"("}})")
                  .rfind(R"({"Account":)", 0),
              0u);
  }

  static records::Saved saved() {
    // A missing or unparsable lessons.json gives a default Saved, so a check on current then reads
    // as no lesson instead of failing.
    auto record = json::from_text<records::Saved>(read_or_empty(kLessonsFile));
    return record ? *std::move(record) : records::Saved{};
  }

  // The student's logbook is kDogbookDir\<account>.jsonl; while it does not exist the text is
  // empty and logbook_has is false.
  std::string logbook() const { return read_or_empty(std::string(kLogbookDir) + "\\" + account + ".jsonl"); }
  bool logbook_has(std::string_view text) const { return logbook().find(text) != std::string::npos; }
};

TEST_F(LessonEndToEnd, APlannedLessonJoinedByHandBeginsTheSessionAndLeavingEndsBoth) {
  start();
  const std::string joined = service->ask_as_app(R"({"LessonJoinPlanned":{"student":")" + account +
                                                 R"(","lesson":)" + lesson.reference() + "}}");
  EXPECT_EQ(joined.find(R"({"Error")"), std::string::npos) << joined;
  // A manual join writes session.json, names the student in lessons.json and logs a participation
  // with reason "manual"; the leave below must undo the first two and log the end.
  EXPECT_TRUE(platform::path_exists(kSessionFile));
  EXPECT_NE(read_or_empty(kLessonsFile).find(R"("student":")" + account), std::string::npos);
  EXPECT_TRUE(logbook_has(R"("kind":"participation","reason":"manual")"));

  EXPECT_EQ(service->ask_as_app(R"("LessonLeave")"), "{\"Success\":\"OK\"}\n");
  EXPECT_FALSE(platform::path_exists(kSessionFile));
  // No "current":{ left in the text means the current lesson is no longer set.
  EXPECT_EQ(read_or_empty(kLessonsFile).find(R"("current":{)"), std::string::npos);
  EXPECT_TRUE(logbook_has(R"("end_reason":"left")"));
}

TEST_F(LessonEndToEnd, TheTimerJoinsThePlannedLessonOfTheStudentAtTheConsole) {
  // The student is signed in at the console before the service starts, and auto join is allowed
  // only once it runs, so it is the timer that joins.
  sign_in_at_console();
  start();
  allow_auto_join();
  ASSERT_TRUE(eventually([&] { return platform::path_exists(kSessionFile); }));
  ASSERT_TRUE(eventually([&] { return logbook_has(R"("kind":"participation","reason":"auto")"); }));
  // The session written by the timer belongs to the plan's class "class-1".
  EXPECT_NE(read_or_empty(kSessionFile).find("\"class-1\""), std::string::npos);
}

TEST_F(LessonEndToEnd, ALessonLeftAfterARetractedDecisionIsNotJoinedAgainUntilJoinedByHand) {
  sign_in_at_console();
  start();
  allow_auto_join();
  ASSERT_TRUE(eventually([&] { return platform::path_exists(kSessionFile); }));
  // The decision runs until 40 minutes after the lesson's scheduled start; it is first made and
  // then retracted, and the leave that follows must still keep the lesson from being joined again.
  const std::string ends_at = time::format_time_text(time::parse_timestamp(lesson.scheduled_start).value() +
                                                     std::chrono::minutes(40));
  const std::string decision = R"({"LessonDecision":{"student":")" + account + R"(","lesson":)" +
                               lesson.reference() + R"(,"decision":"declined","ends_at":")" + ends_at + "\"";
  ASSERT_EQ(service->ask_as_app(decision + R"(,"retract":false}})"), "{\"Success\":\"OK\"}\n");
  ASSERT_EQ(service->ask_as_app(decision + R"(,"retract":true}})"), "{\"Success\":\"OK\"}\n");
  ASSERT_EQ(service->ask_as_app(R"("LessonLeave")"), "{\"Success\":\"OK\"}\n");
  ASSERT_TRUE(logbook_has(R"("end_reason":"left")"));

  // Ticks pass (a session of the student's own counts two seconds down), and the lesson stays left.
  ASSERT_EQ(service->ask_as_app(
                R"({"StartBlocklistMode":{"blocked_apps":[],"timer_seconds":600,"lock_type":"timer"}})"),
            "{\"Success\":\"Blocklist aktiviert\"}\n");
  ASSERT_TRUE(eventually([&] {
    auto reply = json::from_text<records::IpcResponse>(service->ask_as_app("\"GetSessionStatus\""));
    const auto* status = reply ? std::get_if<records::response::SessionStatus>(&*reply) : nullptr;
    // The timer starts at 600 and drops by two per tick, so 597 or less means at least two ticks
    // (600, 598, 596) have passed without the timer joining again.
    return status != nullptr && status->timer_remaining <= 597;
  }));
  EXPECT_FALSE(saved().current.has_value()) << read_or_empty(kLessonsFile);
  EXPECT_EQ(read_or_empty(kSessionFile).find("class-1"), std::string::npos);

  // Joined by hand, it is the student's lesson again.
  const std::string joined = service->ask_as_app(R"({"LessonJoinPlanned":{"student":")" + account +
                                                 R"(","lesson":)" + lesson.reference() + "}}");
  EXPECT_EQ(joined.find(R"({"Error")"), std::string::npos) << joined;
  ASSERT_TRUE(saved().current.has_value());
  // After the manual join, no known lesson still carries a left mark.
  for (const records::Known& known : saved().known) EXPECT_FALSE(known.left.has_value());
}

}  // namespace
}  // namespace vantoro::service
