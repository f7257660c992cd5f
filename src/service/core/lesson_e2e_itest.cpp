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

class LessonEndToEnd : public testkit::OfflineSyncTest {
 protected:
  void SetUp() override {
    OfflineSyncTest::SetUp();
    if (HasFatalFailure()) return;
    lesson = vantoro::testing::lesson_running_now();
    ASSERT_TRUE(platform::create_directories(kStateDir));
    ASSERT_TRUE(platform::write_file(kPlansFile, lesson.plan_cache(account)));
  }

  void start() {
    service = start_service(VANTORO_SERVICE_EXE, VANTORO_SEND);
    ASSERT_TRUE(service->ready());
    ASSERT_EQ(service->ask_as_app(R"({"RegisterAccount":{"access_token":")" + access_token + R"("}})")
                  .rfind(R"({"Account":)", 0),
              0u);
  }

  std::string logbook() const { return read_or_empty(std::string(kLogbookDir) + "\\" + account + ".jsonl"); }
  bool logbook_has(std::string_view text) const { return logbook().find(text) != std::string::npos; }

  vantoro::testing::RunningLesson lesson;
};

TEST_F(LessonEndToEnd, APlannedLessonJoinedByHandBeginsTheSessionAndLeavingEndsBoth) {
  start();
  const std::string joined = service->ask_as_app(R"({"LessonJoinPlanned":{"student":")" + account +
                                                 R"(","lesson":)" + lesson.reference() + "}}");
  EXPECT_EQ(joined.find(R"({"Error")"), std::string::npos) << joined;
  EXPECT_TRUE(platform::path_exists(kSessionFile));
  EXPECT_NE(read_or_empty(kLessonsFile).find(R"("student":")" + account), std::string::npos);
  EXPECT_TRUE(logbook_has(R"("kind":"participation","reason":"manual")"));

  EXPECT_EQ(service->ask_as_app(R"("LessonLeave")"), "{\"Success\":\"OK\"}\n");
  EXPECT_FALSE(platform::path_exists(kSessionFile));
  EXPECT_EQ(read_or_empty(kLessonsFile).find(R"("current":{)"), std::string::npos);
  EXPECT_TRUE(logbook_has(R"("end_reason":"left")"));
}

TEST_F(LessonEndToEnd, TheTimerJoinsThePlannedLessonOfTheStudentAtTheConsole) {
  const std::string sid = platform::sid_for_uid(static_cast<std::uint32_t>(::getuid()));
  ASSERT_TRUE(platform::write_console_stand_in(platform::ConsoleStandIn{1, sid, true, {}}));
  start();
  EXPECT_EQ(service->ask_as_app(R"({"LessonSettings":{"student":")" + account +
                                R"(","auto_join":{},"signed_in":true}})"),
            "{\"Success\":\"OK\"}\n");
  ASSERT_TRUE(eventually([&] { return platform::path_exists(kSessionFile); }));
  ASSERT_TRUE(eventually([&] { return logbook_has(R"("kind":"participation","reason":"auto")"); }));
  EXPECT_NE(read_or_empty(kSessionFile).find("\"class-1\""), std::string::npos);
}

}  // namespace
}  // namespace vantoro::service
