/*
 * Starts run_service on a fresh context in a temporary root, waits until its log shows the pipe is
 * ready, then stops it and checks the flag files, telemetry and log lines it leaves. The fixture
 * builds every shared object the service needs and shuts the runtime down when destroyed, so
 * spawned tasks end inside each test.
 */
#include <gtest/gtest.h>

#include <future>

#include "platform/files.h"
#include "service/core/run_service.h"
#include "service/runtime/service_log.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;

// The flag files the service consumes at start: the was-active flag and the clean-stop flag.
constexpr std::string_view kWasActive = R"(C:\ProgramData\Vantoro\session_was_active.flag)";
constexpr std::string_view kCleanStop = R"(C:\ProgramData\Vantoro\state\clean_stop.flag)";

class MainLoop : public ::testing::Test {
 protected:
  MainLoop() {
    context_.runtime = TaskRuntime::create();
    context_.telemetry = std::make_shared<TelemetryState>();
    context_.heartbeat_wake = std::make_shared<WakeSignal>();
    context_.ledger = std::make_shared<Ledger>();
    EXPECT_TRUE(platform::create_directories(kStateDir).ok());
    // The start opens the log before run_service, which opens none itself.
    open_service_log();
  }
  // Tasks still running after a test are given 5s to end before the fixture goes away.
  ~MainLoop() override { context_.runtime->shutdown(5s); }

  // Runs the service until the pipe is up, then stops it.
  ServeOutcome run_until_serving() {
    // run_service blocks until stop, so it runs on another thread while this one watches the log.
    auto main = std::async(std::launch::async, [this] { return run_service(stop_.second, context_); });
    EXPECT_TRUE(vantoro::testing::eventually([&] { return log().find("Pipe bereit") != std::string::npos; }));
    stop_.first.send(true);
    return main.get();
  }
  std::string log() { return vantoro::testing::read_or_empty(R"(C:\ProgramData\Vantoro\service.log)"); }

  vantoro::testing::TempRoot root_;
  ServiceContext context_;
  std::pair<StopSender, StopReceiver> stop_ = make_stop_signal();
};

TEST_F(MainLoop, ConsumesTheRestartMarksAndDropsAStaleTelemetryContext) {
  ASSERT_TRUE(platform::write_file(kWasActive, "active").ok());
  ASSERT_TRUE(platform::write_file(kCleanStop, "1").ok());
  context_.telemetry->data.context = records::TelemetryContext{"token", "session", "https://backend", "key"};

  EXPECT_EQ(run_until_serving(), ServeOutcome::StopRequested);
  EXPECT_FALSE(platform::path_exists(kWasActive));
  EXPECT_FALSE(platform::path_exists(kCleanStop));
  // No session came back, so nothing of the previous one stays.
  EXPECT_FALSE(context_.telemetry->data.context);
  EXPECT_FALSE(context_.telemetry->data.pending_gap_cause);

  const std::string text = log();
  // Each search starts at the previous match, so the lines must appear in this order, with
  // anything in between.
  std::size_t at = 0;
  for (std::string_view line :
       {"[INFO] Vantoro Service gestartet.\n",
        "[INFO] Service wurde während aktiver Session neu gestartet (was_restarted=true).\n",
        "[INFO] Pipe bereit. Warte auf Verbindungen...\n",
        "[INFO] Shutdown-Signal empfangen. Service wird beendet.\n", "[INFO] Service beendet.\n"}) {
    const std::size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << text;
    at = found;
  }
  // Even with both flags present, no restart cause line is logged in this run.
  EXPECT_EQ(text.find("Restart-Ursache"), std::string::npos);
}

TEST_F(MainLoop, AnOrdinaryStartLogsNoRestart) {
  EXPECT_EQ(run_until_serving(), ServeOutcome::StopRequested);
  EXPECT_EQ(log().find("was_restarted"), std::string::npos);
}

TEST_F(MainLoop, APanickingTaskIsLoggedOnceTheHookIsIn) {
  EXPECT_EQ(run_until_serving(), ServeOutcome::StopRequested);
  // The runtime still accepts work after run_service has returned, and the panic hook it installed
  // logs the panic with its file and line.
  ASSERT_TRUE(context_.runtime->spawn([] { panic("Zustand kaputt"); }));
  context_.runtime->shutdown(5s);
  EXPECT_NE(log().find("[ERROR] PANIC @ "), std::string::npos);
  EXPECT_NE(log().find("run_service_itest.cpp:"), std::string::npos);
  EXPECT_NE(log().find(": Zustand kaputt\n"), std::string::npos);
}

}  // namespace
}  // namespace vantoro::service
