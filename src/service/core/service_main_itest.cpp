#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "platform/files.h"
#include "platform/pipe.h"
#include "service/core/service_main.h"
#include "service/session/session_state.h"
#include "testing/temp_root.h"
#include "testing/threads.h"
#include "testing/untakeable_folder.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using ::testing::IsEmpty;
using vantoro::testing::threads_left_running_by;

// Records what the service main tells the manager; a report can be made to fail.
class RecordingManager final : public ServiceManagerLink {
 public:
  std::optional<std::size_t> fail_report;  // the index of the report that fails
  bool fail_registration = false;
  bool fail_display = false;

  Status register_handler(platform::ControlHandler handler) override {
    if (fail_registration) return make_error("Handler nicht registriert (os error 1063)");
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    return {};
  }
  Status report(const platform::ServiceStatus& status) override {
    std::lock_guard lock(mutex_);
    reports_.push_back(status);
    changed_.notify_all();
    if (fail_report == reports_.size() - 1) return make_error("Status nicht gemeldet (os error 6)");
    return {};
  }
  Status register_display_notifications() override {
    if (fail_display) return make_error("nicht unterstützt");
    return {};
  }

  std::uint32_t control(std::uint32_t code) {
    std::lock_guard lock(mutex_);
    return handler_(code, 0, {});
  }
  bool await_state(std::uint32_t state) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s,
                             [&] { return !reports_.empty() && reports_.back().current_state == state; });
  }
  std::vector<platform::ServiceStatus> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  platform::ControlHandler handler_;
  std::vector<platform::ServiceStatus> reports_;
};

platform::ServiceStatus status(std::uint32_t state, std::uint32_t accepted = 0, std::uint32_t check_point = 0,
                               std::uint32_t wait_hint = 0, std::uint32_t exit_code = 0,
                               std::uint32_t specific = 0) {
  platform::ServiceStatus s;
  s.current_state = state;
  s.controls_accepted = accepted;
  s.check_point = check_point;
  s.wait_hint_ms = wait_hint;
  s.win32_exit_code = exit_code;
  s.service_specific_exit_code = specific;
  return s;
}

const platform::ServiceStatus kStartPending = status(platform::kServiceStartPending, 0, 1, 30000);
const platform::ServiceStatus kRunning = status(platform::kServiceRunning, 0x3C5);
const platform::ServiceStatus kStopped = status(platform::kServiceStopped);
const platform::ServiceStatus kFailed = status(platform::kServiceStopped, 0, 0, 0, 1066, 1);

class ServiceMain : public ::testing::Test {
 protected:
  // Runs the service main on a thread of its own; gives the threads it left running (none: whatever way it
  // ends, its tasks have ended before it reports the end, and a leak check at the process's exit sees none).
  std::future<std::set<long>> start() {
    return std::async(std::launch::async, [this] {
      return threads_left_running_by([this] { run_as_service(manager_, RunSettings{}); });
    });
  }
  std::string log() { return platform::read_file(R"(C:\ProgramData\Vantoro\service.log)").value_or(""); }

  vantoro::testing::TempRoot root_;
  RecordingManager manager_;
};

TEST_F(ServiceMain, ReportsStartPendingRunningAndStopped) {
  auto main = start();
  ASSERT_TRUE(manager_.await_state(platform::kServiceRunning));
  EXPECT_EQ(manager_.control(platform::kControlInterrogate), 0u);
  EXPECT_EQ(manager_.control(platform::kControlStop), 0u);
  ASSERT_EQ(main.wait_for(20s), std::future_status::ready);
  EXPECT_THAT(main.get(), IsEmpty());
  EXPECT_EQ(manager_.reports(), (std::vector{kStartPending, kRunning, kStopped}));
  EXPECT_NE(log().find("[INFO] Service beendet.\n"), std::string::npos);
  EXPECT_NE(log().find("[INFO] Timer-Thread beendet (shutdown).\n"), std::string::npos);
}

TEST_F(ServiceMain, ARestoredSessionKeepsStopRefusedFromTheFirstRunningReport) {
  records::PersistedSession session = initial_persisted_session();
  session.mode = "blocklist";
  session.ends_at_unix = now_unix() + 3600;
  ASSERT_TRUE(save_session(session).ok());
  auto main = start();
  ASSERT_TRUE(manager_.await_state(platform::kServiceRunning));
  EXPECT_EQ(manager_.control(platform::kControlStop), 1052u);
  EXPECT_EQ(manager_.control(platform::kControlPreshutdown), 0u);
  ASSERT_EQ(main.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(manager_.reports(),
            (std::vector{kStartPending, status(platform::kServiceRunning, 0x3C4), kStopped}));
  EXPECT_NE(log().find("[INFO] Stop-Signal abgelehnt: Eine Session läuft.\n"), std::string::npos);
}

TEST_F(ServiceMain, EveryErrorEndAfterRegistrationReportsAFailedStop) {
  for (std::size_t failing : {0u, 1u}) {
    SCOPED_TRACE(failing);
    RecordingManager manager;
    manager.fail_report = failing;
    run_as_service(manager, RunSettings{});
    std::vector expected{kStartPending, kRunning};
    expected.resize(failing + 1);
    expected.push_back(kFailed);
    EXPECT_EQ(manager.reports(), expected);
  }
  EXPECT_NE(log().find("[ERROR] Service-Fehler: Status nicht gemeldet (os error 6)\n"), std::string::npos);
}

// A C:\ProgramData\Vantoro that cannot be made the service's: nothing starts, and the manager learns of a
// failed stop, so its failure actions try again.
TEST_F(ServiceMain, AFolderThatCannotBeTakenEndsInAFailedStopBeforeAnythingRuns) {
  const vantoro::testing::UntakeableFolder untakeable;
  if (!untakeable.planted()) GTEST_SKIP() << "this file system keeps no immutable files";
  run_as_service(manager_, RunSettings{});
  EXPECT_EQ(manager_.reports(), (std::vector{kFailed}));
  EXPECT_EQ(platform::read_file(R"(C:\ProgramData\Vantoro)").value_or(""), "no folder");
}

TEST_F(ServiceMain, APipeThatCannotBeClaimedEndsInAFailedStop) {
  auto other = platform::PipeServer::create_first_instance(kServicePipeName);
  ASSERT_TRUE(other.ok());
  RunSettings settings;
  settings.service.pipe.first_instance_attempts = 2;
  settings.service.pipe.attempt_pause = 1ms;
  // The update task stays for its next check, with curl and OpenSSL set up on its thread (nothing listens
  // there).
  settings.update.feed_url = "https://127.0.0.1:0/v2/latest.json";
  // Nothing stops the service from outside: its own failure ends the tasks it started, the timer's included.
  EXPECT_THAT(threads_left_running_by([&] { run_as_service(manager_, settings); }), IsEmpty());
  EXPECT_EQ(manager_.reports(), (std::vector{kStartPending, kRunning, kFailed}));
  EXPECT_NE(log().find("[INFO] Timer-Thread beendet (shutdown).\n"), std::string::npos);
  EXPECT_NE(log().find("[ERROR] Konnte Pipe nach 2 Versuchen nicht erstellen. Beende.\n"), std::string::npos);
  EXPECT_EQ(log().find("Service beendet."), std::string::npos);
}

TEST_F(ServiceMain, WithoutAHandlerNothingIsReported) {
  manager_.fail_registration = true;
  run_as_service(manager_, RunSettings{});
  EXPECT_TRUE(manager_.reports().empty());
  EXPECT_NE(log().find("[ERROR] Service-Fehler: Handler nicht registriert (os error 1063)\n"),
            std::string::npos);
}

TEST_F(ServiceMain, AMissingDisplayNotificationIsOnlyLogged) {
  manager_.fail_display = true;
  auto main = start();
  ASSERT_TRUE(manager_.await_state(platform::kServiceRunning));
  EXPECT_EQ(manager_.control(platform::kControlShutdown), 0u);
  ASSERT_EQ(main.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(manager_.reports().back(), kStopped);
  EXPECT_NE(log().find("[ERROR] Bildschirm-Meldungen nicht registriert.\n"), std::string::npos);
}

}  // namespace
}  // namespace vantoro::service
