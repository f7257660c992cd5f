// The installed service stopped through the sc.exe stand-in while a student takes part in a planned lesson:
// a stop is refused, a shutdown leaves its mark in the logbook and lessons.json, and the next start goes on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/files.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/service_control.h"
#include "platform/session.h"
#include "service/lessons/accounts.h"
#include "service/lessons/plan_cache.h"
#include "service/presence/ledger.h"
#include "service/presence/ledger_fixture.h"
#include "service/presence/logbook.h"
#include "service/runtime/settings.h"
#include "shared/json/json.h"
#include "shared/time/text.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/programs.h"
#include "testing/running_lesson.h"
#include "testing/service_state.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using vantoro::testing::eventually;
using vantoro::testing::read_or_empty;

constexpr std::string_view kAccount = "0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11";
constexpr std::string_view kLog = R"(C:\ProgramData\Vantoro\service.log)";
constexpr std::string_view kApp = R"(C:\Program Files\Vantoro\vantoro.exe)";

// The service installed with the request sender in the desktop application's place, a student whose logbook
// the service opens at its start, that student's plan with a lesson running now, and someone at the console.
class ServiceStopDuringALesson : public ::testing::Test {
 protected:
  void SetUp() override {
    lesson_ = vantoro::testing::lesson_running_now();
    vantoro::testing::install_program(VANTORO_SEND, kApp);
    ASSERT_TRUE(platform::create_directories(kStateDir));
    ASSERT_TRUE(platform::write_file(
        kDeviceTokensFile, R"({")" + std::string(kAccount) + R"(":")" + std::string(64, 'a') + R"("})"));
    ASSERT_TRUE(platform::write_file(kPlansFile, lesson_.plan_cache(kAccount)));
    const std::string sid = platform::sid_for_uid(static_cast<std::uint32_t>(::getuid()));
    ASSERT_TRUE(platform::write_console_stand_in(platform::ConsoleStandIn{1, sid, true, {}}));
    // The start-up reads the System event log; an empty one holds nothing to explain the stop.
    std::filesystem::create_directories(root_.path() + "/eventlog/System");
    const std::string bin = "\"" + service_ + "\"";
    ASSERT_EQ(sc({"create", std::string(kServiceName), "binPath=", bin, "start=", "demand"}).output,
              "[SC] CreateService SUCCESS\n");
  }
  void TearDown() override {
    auto status = platform::query_service_status(kServiceName);
    if (status && status->current_state != platform::kServiceStopped) {
      // Shutdown: a stop is not taken while a focus session runs.
      (void)platform::control_service(kServiceName, platform::kControlShutdown);
      (void)vantoro::testing::await_service_state(kServiceName, platform::kServiceStopped);
    }
  }

  platform::ProgramRun sc(std::vector<std::string> args) {
    args.insert(args.begin(), sc_);
    auto run = platform::run_program(sc_, args);
    EXPECT_TRUE(run) << run.message();
    return run ? *run : platform::ProgramRun{};
  }

  // Starts the service and waits until its pipe is ready for the COUNT-th time.
  void start(std::size_t count) {
    ASSERT_EQ(sc({"start", std::string(kServiceName)}).exit_code, 0);
    pid_ = vantoro::testing::await_service_state(kServiceName, platform::kServiceRunning).process_id;
    ASSERT_TRUE(eventually([&] { return count_in_log("Pipe bereit") == count; })) << read_or_empty(kLog);
  }

  // Stops the service with the sc.exe command ARGS and waits until its process is gone.
  void stop(std::vector<std::string> args) {
    const auto run = sc(std::move(args));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(vantoro::testing::await_service_state(kServiceName, platform::kServiceStopped).win32_exit_code,
              0u);
    ASSERT_TRUE(eventually([&] { return !platform::Process::open(pid_).ok(); }));
  }

  std::string ask_as_app(std::string_view request) {
    auto run = platform::run_program(std::string(kApp), {std::string(kApp), std::string(request)});
    if (!run) return "run: " + run.message();
    return run->output;
  }

  void join_the_lesson() {
    const std::string joined = ask_as_app(R"({"LessonJoinPlanned":{"student":")" + std::string(kAccount) +
                                          R"(","lesson":)" + lesson_.reference() + "}}");
    ASSERT_EQ(joined.rfind(R"({"Lesson":)", 0), 0u) << joined;
  }

  static std::size_t count_in_log(std::string_view text) {
    const std::string log = read_or_empty(kLog);
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  static bool is_open(const json::Value& fact) {
    const json::Value* to = fact.find("to");
    return to == nullptr || *to == json::Value(nullptr);
  }
  // The last line of each fact of KIND with REASON, in the order of their first lines.
  static std::vector<json::Value> latest(std::string_view kind, std::string_view reason) {
    std::vector<json::Value> out;
    for (const json::Value& fact : testkit::logbook_facts(kAccount)) {
      if (testkit::member_text(fact, "kind") != kind || testkit::member_text(fact, "reason") != reason)
        continue;
      auto same = std::ranges::find_if(out, [&](const json::Value& f) {
        return testkit::member_text(f, "id") == testkit::member_text(fact, "id");
      });
      if (same != out.end()) {
        *same = fact;
      } else {
        out.push_back(fact);
      }
    }
    return out;
  }

  static records::Saved saved() {
    auto parsed = json::from_text<records::Saved>(read_or_empty(kLessonsFile));
    EXPECT_TRUE(parsed.ok()) << parsed.message();
    return parsed.value_or(records::Saved{});
  }

  vantoro::testing::TempRoot root_;
  std::string sc_ = vantoro::testing::install_program(VANTORO_SC, R"(C:\Windows\System32\sc.exe)");
  std::string service_ = vantoro::testing::install_program(VANTORO_SERVICE_EXE,
                                                           R"(C:\Program Files\Vantoro\vantoro-service.exe)");
  vantoro::testing::RunningLesson lesson_;
  std::uint32_t pid_ = 0;
};

// Users hold the stop right (the desktop app stops the service at its exit), so while the lesson's session
// runs the service takes no Stop at all: the participation goes on and nothing is marked stopped. Only a
// shutdown (below) or the lesson's end lets it go.
TEST_F(ServiceStopDuringALesson, AStopIsRefusedAndTheParticipationGoesOn) {
  start(1);
  join_the_lesson();
  ASSERT_EQ(latest("participation", "manual").size(), 1u);

  const auto refused = sc({"stop", std::string(kServiceName)});
  EXPECT_EQ(refused.output,
            "[SC] ControlService FAILED 1052:\n\nThe requested control is not valid for this service.\n\n");
  EXPECT_EQ(platform::query_service_status(kServiceName)->current_state, platform::kServiceRunning);
  EXPECT_EQ(read_or_empty(kLog).find("Stop-Signal empfangen."), std::string::npos);
  EXPECT_TRUE(latest("protection_off", "vantoro_stopped").empty());
  EXPECT_EQ(testkit::member_text(latest("participation", "manual")[0], "end_reason"), "");
  const records::Saved now = saved();
  ASSERT_TRUE(now.current);
  EXPECT_FALSE(now.stopped);
  EXPECT_EQ(ask_as_app("\"Ping\""), "\"Pong\"\n");
}

TEST_F(ServiceStopDuringALesson, AShutdownMakesTheDeviceIdleUntilTheNextStart) {
  start(1);
  join_the_lesson();

  stop({"control", std::string(kServiceName), "shutdown"});
  EXPECT_TRUE(latest("protection_off", "vantoro_stopped").empty());
  std::vector<json::Value> off = latest("device_idle", "off");
  ASSERT_EQ(off.size(), 1u);
  EXPECT_TRUE(is_open(off[0])) << json::to_string(off[0]);
  const records::Saved at_stop = saved();
  ASSERT_TRUE(at_stop.current);
  EXPECT_FALSE(at_stop.stopped);
  ASSERT_TRUE(at_stop.idle);

  // Someone is signed in at the console when it comes back: the idle phase ends at the start, the
  // participation goes on.
  start(2);
  off = latest("device_idle", "off");
  ASSERT_EQ(off.size(), 1u);
  EXPECT_FALSE(is_open(off[0])) << json::to_string(off[0]);
  const records::Saved after = saved();
  ASSERT_TRUE(after.current);
  EXPECT_EQ(after.current->fact.id, at_stop.current->fact.id);
  EXPECT_FALSE(after.idle);
}

}  // namespace
}  // namespace vantoro::service
