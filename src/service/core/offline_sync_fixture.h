#pragma once

// The real service program with the backend stand-in, seeded with Lena, whose plan refresh and logbook upload
// always fail: the state files keep what the service wrote (those two have their own tests in sync/). Header
// only: shared by the end-to-end tests here.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/session.h"
#include "service/core/test_settings.h"
#include "service/lessons/plan_cache.h"
#include "service/runtime/settings.h"
#include "shared/records/shared_names.h"
#include "testing/running_lesson.h"
#include "testing/seeded_standin.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::service::testkit {

class OfflineSyncTest : public vantoro::testing::SeededStandInTest {
 protected:
  void SetUp() override {
    SeededStandInTest::SetUp();
    if (HasFatalFailure()) return;
    account = id_of("lena");
    access_token = token_of("lena");
    for (const char* function : {"get_device_plan", "ingest_device_log"}) {
      ASSERT_TRUE(stand_in
                      ->script(R"({"match":{"function":")" + std::string(function) +
                               R"("},"reply":{"status":503,"body":""},"times":"always"})")
                      .ok());
    }
  }

  // Starts the service program SERVICE_EXE (with SEND as the app's stand-in) on the stand-in, with the
  // variables EXTRA in its environment.
  std::unique_ptr<vantoro::testing::StandaloneService> start_service(
      const std::string& service_exe, const std::string& send,
      std::map<std::string, std::string> extra = {}) const {
    extra.emplace(std::string(kTestSettingsVariable), backend_test_settings());
    return std::make_unique<vantoro::testing::StandaloneService>(
        vantoro::testing::StandaloneService::WithAppStandIn{service_exe, send}, records::kServicePipeName,
        std::chrono::seconds(20), std::move(extra));
  }

  vantoro::testing::TempRoot root;
  std::unique_ptr<vantoro::testing::StandaloneService> service;
  std::string account, access_token;
};

// The same with plans.json holding Lena's plan, whose lesson runs now.
class PlannedLessonTest : public OfflineSyncTest {
 protected:
  void SetUp() override {
    OfflineSyncTest::SetUp();
    if (HasFatalFailure()) return;
    lesson = vantoro::testing::lesson_running_now();
    ASSERT_TRUE(platform::create_directories(kStateDir));
    ASSERT_TRUE(platform::write_file(kPlansFile, lesson.plan_cache(account)));
  }

  // This test's user signed in at the console: the timer joins its planned lessons once it is bound to Lena.
  static void sign_in_at_console() {
    const std::string sid = platform::sid_for_uid(static_cast<std::uint32_t>(::getuid()));
    ASSERT_TRUE(platform::write_console_stand_in(platform::ConsoleStandIn{1, sid, true, {}}));
  }

  // Lena's lesson settings, sent as the desktop application at the console sends them.
  void allow_auto_join() const {
    ASSERT_EQ(service->ask_as_app(R"({"LessonSettings":{"student":")" + account +
                                  R"(","auto_join":{},"signed_in":true}})"),
              "{\"Success\":\"OK\"}\n");
  }

  vantoro::testing::RunningLesson lesson;
};

}  // namespace vantoro::service::testkit
