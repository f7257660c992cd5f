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
#include "service/core/test_settings.h"
#include "service/lessons/plan_cache.h"
#include "service/presence/ledger.h"
#include "service/presence/logbook.h"
#include "service/runtime/settings.h"
#include "shared/json/json.h"
#include "shared/records/pipe_name.h"
#include "shared/time/text.h"
#include "testing/backend_standin.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/plan_builder.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using vantoro::testing::BackendStandIn;
using vantoro::testing::eventually;
using vantoro::testing::read_or_empty;
using vantoro::testing::StandaloneService;

constexpr std::string_view kStudent =
    R"({"students": [{"key": "lena", "email": "lena.meier@schule.example.ch", "first_name": "Lena",
                      "last_name": "Meier"}]})";

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string hh_mm(int minutes) { return two_digits(minutes / 60) + ":" + two_digits(minutes % 60); }

class LessonEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = BackendStandIn::start();
    ASSERT_TRUE(started.ok()) << started.message();
    stand_in = std::move(*started);
    auto seeded = stand_in->seed(kStudent);
    ASSERT_TRUE(seeded.ok()) << seeded.message();
    account = BackendStandIn::id_of(*seeded, "lena").value_or("");
    access_token = BackendStandIn::access_token(*seeded, "lena").value_or("");
    write_running_plan();
  }

  // Today's lesson in UTC, from a little before now to well after it.
  void write_running_plan() {
    const auto now = std::chrono::system_clock::now();
    const auto day = std::chrono::floor<std::chrono::days>(now);
    const int minute = static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(now - day).count());
    if (minute < 2 || minute > 1400) GTEST_SKIP() << "too close to midnight UTC for a lesson of today";
    const int start = std::max(0, minute - 10);
    const int end = std::min(1439, minute + 30);
    const unsigned weekday = std::chrono::weekday(day).iso_encoding();
    scheduled_start = time::format_time_text(time::Instant(day) + std::chrono::minutes(start));
    PlanCache plans;
    plans.emplace(account, testing::PlanBuilder()
                               .teacher_profile("p")
                               .school_class("class-1")
                               .rule("rule-1", "class-1", "p", weekday, hh_mm(start), hh_mm(end))
                               .snapshot());
    ASSERT_TRUE(platform::create_directories(kStateDir));
    ASSERT_TRUE(platform::write_file(kPlansFile, json::to_string(plans)));
  }

  void start() {
    const std::string settings = R"({"backend_url":")" + stand_in->url() + R"(","backend_key":")" +
                                 stand_in->publishable_key() + R"("})";
    service = std::make_unique<StandaloneService>(
        StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_SEND}, records::kServicePipeName, 20s,
        std::map<std::string, std::string>{{std::string(kTestSettingsVariable), settings}});
    ASSERT_TRUE(service->ready());
    ASSERT_EQ(service->ask_as_app(R"({"RegisterAccount":{"access_token":")" + access_token + R"("}})")
                  .rfind(R"({"Account":)", 0),
              0u);
  }

  std::string logbook() const { return read_or_empty(std::string(kLogbookDir) + "\\" + account + ".jsonl"); }
  bool logbook_has(std::string_view text) const { return logbook().find(text) != std::string::npos; }

  vantoro::testing::TempRoot root;
  std::unique_ptr<BackendStandIn> stand_in;
  std::unique_ptr<StandaloneService> service;
  std::string account, access_token, scheduled_start;
};

TEST_F(LessonEndToEnd, APlannedLessonJoinedByHandBeginsTheSessionAndLeavingEndsBoth) {
  start();
  const std::string lesson = R"({"schedule_id":"rule-1","scheduled_start_at":")" + scheduled_start + R"("})";
  const std::string joined = service->ask_as_app(R"({"LessonJoinPlanned":{"student":")" + account +
                                                 R"(","lesson":)" + lesson + "}}");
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
