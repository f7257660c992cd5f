// The real service program with the backend stand-in and a cached plan whose lesson runs now: a frozen
// session of the student's own under a lesson that is joined by hand or by the timer and ends by a leave, by
// the teacher or by its time, also across a restart; a frozen session kept across a restart with the wall
// clock moved ahead; and autostart, which stays on while a frozen session or a lesson holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service_control.h"
#include "platform/session.h"
#include "platform/winpath.h"
#include "service/core/offline_sync_fixture.h"
#include "service/install/install_settings.h"
#include "service/lessons/plan_cache.h"
#include "service/presence/clock.h"
#include "service/presence/ledger.h"
#include "service/presence/logbook.h"
#include "service/runtime/settings.h"
#include "service/session/session_state.h"
#include "shared/json/json.h"
#include "shared/records/ipc_response.h"
#include "shared/records/session_file.h"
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

constexpr std::string_view kLog = R"(C:\ProgramData\Vantoro\service.log)";
constexpr std::string_view kFrozenReply = "{\"Error\":\"Diese Session ist bis zum Ende gesperrt.\"}\n";
constexpr std::string_view kBack = "Lektion vorbei: Die gesperrte Session gilt wieder bis zu ihrem Ende";
constexpr std::uint32_t kFrozenSeconds = 1500;
// libfaketime moves the wall clock of the program it is loaded into, and only that clock.
constexpr std::string_view kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";

enum class Join { ByHand, ByTimer };
enum class End { Leave, Teacher, ItsTime };

struct Way {
  std::string_view name;
  Join join;
  End end;
};

class FrozenSessionUnderLesson : public testkit::PlannedLessonTest {
 protected:
  // The service on the stand-in, with no grace for a frozen session; EXTRA is added to its environment.
  void start(std::map<std::string, std::string> extra = {}) {
    extra[std::string(kTestSettingsVariable)] =
        backend_test_settings().insert(1, R"("frozen_end_grace_s":0,)");
    service = start_service(VANTORO_SERVICE_EXE, VANTORO_SEND, std::move(extra));
    ASSERT_TRUE(service->ready());
    ASSERT_EQ(
        ask(R"({"RegisterAccount":{"access_token":")" + access_token + R"("}})").rfind(R"({"Account":)", 0),
        0u);
  }

  std::string ask(const std::string& request) const { return service->ask_as_app(request); }

  // The backend's word on the lesson at every status check: ERROR, at a server time OFFSET from now.
  void backend_says(std::string_view error, std::chrono::minutes offset = 0min) {
    const std::string server_time = time::format_time_text(
        std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() + offset));
    ASSERT_TRUE(stand_in
                    ->script(R"({"match":{"function":"get_device_lesson"},"reply":{"status":200,"json":)"
                             R"({"ok":false,"error":")" +
                             std::string(error) + R"(","server_time":")" + server_time +
                             R"("}},"times":"always"})")
                    .ok());
  }

  void start_frozen() {
    ASSERT_EQ(ask(R"({"StartBlocklistMode":{"blocked_apps":["Steam.exe"],"timer_seconds":)" +
                  std::to_string(kFrozenSeconds) + R"(,"lock_type":"frozen"}})"),
              "{\"Success\":\"Blocklist aktiviert\"}\n");
    started = std::chrono::steady_clock::now();
    auto saved = saved_session();
    ASSERT_TRUE(saved.has_value());
    frozen_end = saved->ends_at_unix;
    ASSERT_EQ(ask(R"("EndSession")"), kFrozenReply);
  }

  void join(Join how) {
    if (how == Join::ByHand) {
      const std::string joined = ask(R"({"LessonJoinPlanned":{"student":")" + account + R"(","lesson":)" +
                                     lesson.reference() + "}}");
      ASSERT_EQ(joined.find(R"({"Error")"), std::string::npos) << joined;
    } else {
      sign_in_at_console();
      allow_auto_join();
    }
    ASSERT_TRUE(eventually([&] {
      return read_or_empty(std::string(kLogbookDir) + "\\" + account + ".jsonl")
                 .find(R"("kind":"participation")") != std::string::npos;
    })) << read_or_empty(kLog);
  }

  // The lesson goes first while it runs.
  void expect_lesson_rules() {
    EXPECT_EQ(ask(R"("EndSession")"),
              "{\"Error\":\"Während einer Lektion gelten die Regeln der Lehrperson.\"}\n");
  }

  static std::optional<records::PersistedSession> saved_session() {
    auto text = platform::read_file(kSessionFile);
    if (!text) return std::nullopt;
    auto record = json::from_text<records::PersistedSession>(*text);
    if (!record) return std::nullopt;
    return *std::move(record);
  }

  records::response::SessionStatus status() const {
    auto reply = json::from_text<records::IpcResponse>(ask("\"GetSessionStatus\""));
    const auto* status = reply.ok() ? std::get_if<records::response::SessionStatus>(&*reply) : nullptr;
    return status == nullptr ? records::response::SessionStatus{} : *status;
  }

  // The frozen session runs as it was started: its rules, its end, its lock, its time left.
  void expect_frozen_session_back() {
    // The log line first: the participation can reach the logbook before the lesson reaches session.json,
    // and a file without a lesson then would still be the one from before the lesson.
    ASSERT_TRUE(eventually([&] {
      auto saved = saved_session();
      return read_or_empty(kLog).find(kBack) != std::string::npos && (!saved || !saved->lesson.has_value());
    })) << read_or_empty(kLog);
    const auto saved = saved_session();
    ASSERT_TRUE(saved.has_value()) << read_or_empty(kLog);
    EXPECT_EQ(saved->lock_type, "frozen");
    EXPECT_EQ(saved->mode, "blocklist");
    EXPECT_EQ(saved->app_list, std::vector<std::string>{"steam.exe"});
    EXPECT_EQ(saved->ends_at_unix, frozen_end);
    EXPECT_FALSE(saved->frozen_under_lesson.has_value());
    const auto now = status();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    EXPECT_TRUE(now.active);
    EXPECT_LE(now.timer_remaining, kFrozenSeconds);
    EXPECT_GE(now.timer_remaining + elapsed.count() + 3, kFrozenSeconds);
    EXPECT_EQ(ask(R"("EndSession")"), kFrozenReply);
  }

  std::chrono::steady_clock::time_point started;
  std::uint64_t frozen_end = 0;
};

class FrozenSessionUnderLessonWays : public FrozenSessionUnderLesson,
                                     public ::testing::WithParamInterface<Way> {};

TEST_P(FrozenSessionUnderLessonWays, ComesBackWithItsOwnEndWhenTheLessonIsOver) {
  const Way way = GetParam();
  switch (way.end) {
    case End::Leave:
      backend_says("not_started");
      break;
    case End::Teacher:
      backend_says("session_ended");
      break;
    case End::ItsTime:
      // The backend's clock puts the service's clock past the lesson's end (which is 30 minutes ahead).
      backend_says("not_started", 45min);
      break;
  }
  start();
  start_frozen();
  join(way.join);
  if (way.end == End::Leave) {
    ASSERT_TRUE(eventually([&] {
      auto saved = saved_session();
      return saved && saved->lesson.has_value();
    }));
    expect_lesson_rules();
    EXPECT_EQ(ask(R"("LessonLeave")"), "{\"Success\":\"OK\"}\n");
  }
  expect_frozen_session_back();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FrozenSessionUnderLessonWays,
    ::testing::Values(Way{"JoinedByHandAndLeft", Join::ByHand, End::Leave},
                      Way{"JoinedByTheTimerAndLeft", Join::ByTimer, End::Leave},
                      Way{"JoinedByHandAndEndedByItsTime", Join::ByHand, End::ItsTime},
                      Way{"JoinedByTheTimerAndEndedByItsTime", Join::ByTimer, End::ItsTime},
                      Way{"JoinedByTheTimerAndEndedByTheTeacher", Join::ByTimer, End::Teacher}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrozenSessionUnderLesson, ComesBackAfterARestartDuringTheLesson) {
  backend_says("not_started");
  start();
  start_frozen();
  join(Join::ByHand);
  ASSERT_TRUE(saved_session()->frozen_under_lesson.has_value());
  service->kill();

  start();
  ASSERT_TRUE(status().active);
  expect_lesson_rules();
  EXPECT_EQ(ask(R"("LessonLeave")"), "{\"Success\":\"OK\"}\n");
  expect_frozen_session_back();
}

// A frozen session started while the service's clock follows the backend's outlives a restart with the wall
// clock moved two hours ahead.
TEST_F(FrozenSessionUnderLesson, OutlivesARestartWithTheWallClockMovedAhead) {
  ASSERT_EQ(::access(std::string(kFakeTime).c_str(), R_OK), 0) << "libfaketime is not installed";
  backend_says("not_started");
  start();
  // A lesson status check brings the backend's time.
  join(Join::ByHand);
  ASSERT_TRUE(
      eventually([] { return read_or_empty(kClockFile).find(R"("local":false)") != std::string::npos; }));
  EXPECT_EQ(ask(R"("LessonLeave")"), "{\"Success\":\"OK\"}\n");
  start_frozen();
  ASSERT_TRUE(saved_session()->ends_at_trusted.has_value());
  service->kill();

  const char* asan = std::getenv("ASAN_OPTIONS");
  start({{"LD_PRELOAD", std::string(kFakeTime)},
         {"FAKETIME", "+2h"},
         {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
         {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"}});
  const auto now = status();
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  EXPECT_TRUE(now.active) << read_or_empty(kLog);
  EXPECT_LE(now.timer_remaining, kFrozenSeconds);
  EXPECT_GE(now.timer_remaining + elapsed.count() + 3, kFrozenSeconds);
  EXPECT_EQ(ask(R"("EndSession")"), kFrozenReply);
}

// Autostart off, neither the service nor the app starts after the next boot: nothing would hold the session
// or the lesson until the student opened the app. Switching on, and off outside them, work as before.
TEST_F(FrozenSessionUnderLesson, AutostartStaysOnWhileAFrozenSessionOrALessonHolds) {
  backend_says("not_started");
  start();
  // The service's entry and the Run value, as the installer leaves them.
  const std::string installed = R"(C:\Program Files\Vantoro\vantoro-service.exe)";
  auto install = platform::run_program(installed, {installed, "--install"});
  ASSERT_TRUE(install && install->exit_code == 0) << (install ? install->errors : install.message());
  const auto autostart = [] {
    auto config = platform::query_service_config(kServiceName);
    auto run =
        platform::system_registry().get_value(platform::win_join(kMachineRoot, kRunKey), kRunValueName);
    const bool automatic = config && config->start_type == platform::kServiceAutoStart;
    EXPECT_EQ(automatic, run.ok()) << "the start type and the Run value move together";
    return automatic;
  };
  const auto set = [&](bool enabled) {
    return ask(std::string(R"({"SetAutostart":{"enabled":)") + (enabled ? "true" : "false") + "}}");
  };
  constexpr std::string_view kSet = "{\"Success\":\"Autostart gesetzt\"}\n";
  const auto switch_off_and_on = [&] {
    EXPECT_EQ(set(false), kSet);
    EXPECT_FALSE(autostart());
    EXPECT_EQ(set(true), kSet);
    EXPECT_TRUE(autostart());
  };
  const auto off_refused = [&] {
    EXPECT_EQ(set(false), kFrozenReply);
    EXPECT_TRUE(autostart());
    EXPECT_EQ(set(true), kSet);
    EXPECT_TRUE(autostart());
  };
  ASSERT_TRUE(autostart());

  {
    SCOPED_TRACE("no session");
    switch_off_and_on();
  }
  {
    SCOPED_TRACE("a lesson");
    join(Join::ByHand);
    off_refused();
    ASSERT_EQ(ask(R"("LessonLeave")"), "{\"Success\":\"OK\"}\n");
  }
  {
    SCOPED_TRACE("a session of the student's own with the timer lock");
    ASSERT_EQ(
        ask(R"({"StartBlocklistMode":{"blocked_apps":["Steam.exe"],"timer_seconds":600,"lock_type":"timer"}})"),
        "{\"Success\":\"Blocklist aktiviert\"}\n");
    switch_off_and_on();
  }
  {
    SCOPED_TRACE("a frozen session of the student's own");
    start_frozen();
    off_refused();
  }
}

}  // namespace
}  // namespace vantoro::service
