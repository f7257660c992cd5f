#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/linux/sc/sc_command.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/service_control.h"
#include "service/install/install_settings.h"
#include "service/runtime/settings.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/programs.h"
#include "testing/second_user.h"
#include "testing/service_state.h"
#include "testing/temp_root.h"
#include "testing/untakeable_folder.h"

namespace vantoro::service {
namespace {

using vantoro::testing::eventually;
using vantoro::testing::read_or_empty;
using namespace std::chrono_literals;

constexpr std::string_view kLog = R"(C:\ProgramData\Vantoro\service.log)";
constexpr std::size_t kMaxReply = 1 << 20;

// The service installed as Windows would run it, started and controlled through the sc.exe stand-in.
class ServiceMode : public ::testing::Test {
 protected:
  ServiceMode() {
    const std::string bin = "\"" + service_ + "\"";
    auto created = sc({"create", std::string(kServiceName), "binPath=", bin, "start=", "demand"});
    EXPECT_EQ(created.output, "[SC] CreateService SUCCESS\n");
  }
  ~ServiceMode() override {
    // Whatever a failed test left running is ended.
    auto status = platform::query_service_status(kServiceName);
    if (status && status->current_state != platform::kServiceStopped) {
      (void)platform::control_service(kServiceName, platform::kControlStop);
      await_state(platform::kServiceStopped);
    }
  }

  platform::ProgramRun sc(std::vector<std::string> args) {
    args.insert(args.begin(), sc_);
    auto run = platform::run_program(sc_, args);
    EXPECT_TRUE(run) << run.message();
    return run ? *run : platform::ProgramRun{};
  }

  platform::ProgramRun sc_as(const vantoro::testing::SecondUser& user, std::vector<std::string> args) {
    args.insert(args.begin(), sc_);
    platform::LaunchOptions options;
    options.uid = user.uid();
    auto run = platform::run_program(sc_, args, options);
    EXPECT_TRUE(run) << run.message();
    return run ? *run : platform::ProgramRun{};
  }

  platform::ServiceStatus await_state(std::uint32_t state) {
    return vantoro::testing::await_service_state(kServiceName, state);
  }

  static std::string ping() {
    auto client = platform::connect_pipe(kServicePipeName);
    if (!client) return client.message();
    if (!client->write_all("\"Ping\"\n")) return "write failed";
    return client->read_line(kMaxReply, vantoro::testing::kRealLimit).value_or("read failed");
  }

  static std::size_t count_in_log(std::string_view text) {
    const std::string log = read_or_empty(kLog);
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  static bool log_has(std::string_view line) { return read_or_empty(kLog).find(line) != std::string::npos; }
  static bool log_shows(std::string_view line) {
    return eventually([&] { return log_has(line); });
  }

  vantoro::testing::TempRoot root_;
  std::string sc_ = vantoro::testing::install_program(VANTORO_SC, R"(C:\Windows\System32\sc.exe)");
  std::string service_ = vantoro::testing::install_program(VANTORO_SERVICE_EXE,
                                                           R"(C:\Program Files\Vantoro\vantoro-service.exe)");
};

TEST_F(ServiceMode, StartsServesAndStopsThroughSc) {
  // Installed whole (the bridge beside the service), a healthy start logs no error.
  vantoro::testing::install_program(VANTORO_PROBE, R"(C:\Program Files\Vantoro\vantoro-bridge.exe)");
  auto start = sc({"start", std::string(kServiceName)});
  ASSERT_EQ(start.exit_code, 0) << start.output;

  const platform::ServiceStatus running = await_state(platform::kServiceRunning);
  EXPECT_EQ(running.controls_accepted, 0x3C5u);
  EXPECT_EQ(running.check_point, 0u);
  EXPECT_EQ(running.wait_hint_ms, 0u);
  ASSERT_TRUE(log_shows("Pipe bereit"));
  EXPECT_EQ(ping(), "\"Pong\"\n");

  // Power and session events are answered while the service runs; a control it does not take is refused.
  EXPECT_EQ(sc({"control", std::string(kServiceName), "session", "7", "1"}).exit_code, 0);
  EXPECT_EQ(sc({"control", std::string(kServiceName), "power", "0x8013", "0"}).exit_code, 0);
  EXPECT_EQ(sc({"interrogate", std::string(kServiceName)}).exit_code, 0);
  EXPECT_NE(sc({"control", std::string(kServiceName), "power", "5"}).exit_code, 0);

  EXPECT_EQ(sc({"stop", std::string(kServiceName)}).exit_code, 0);
  const platform::ServiceStatus stopped = await_state(platform::kServiceStopped);
  EXPECT_EQ(stopped.win32_exit_code, 0u);
  EXPECT_EQ(stopped.service_specific_exit_code, 0u);

  const std::string log = read_or_empty(kLog);
  std::size_t at = 0;
  for (std::string_view line :
       {"] === Service gestartet (PID ", "[INFO] Vantoro Service gestartet.\n",
        "[INFO] Pipe bereit. Warte auf Verbindungen...\n", "[INFO] Stop-Signal empfangen.\n",
        "[INFO] Shutdown-Signal empfangen. Service wird beendet.\n", "[INFO] Service beendet.\n"}) {
    const std::size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }
  // The tasks end on the stop signal too, at the latest while the runtime shuts down.
  EXPECT_TRUE(log_shows("[INFO] Telemetrie-Heartbeat-Task beendet (shutdown).\n"));
  EXPECT_EQ(log.find("][ERROR]"), std::string::npos) << log;
  EXPECT_FALSE(platform::path_exists(R"(C:\ProgramData\Vantoro\state\clean_stop.flag)"));
}

// A start that cannot take C:\ProgramData\Vantoro has no log and, under the manager, no console: the manager
// shows the failed start's exit codes, and the event log the one line that says why.
TEST_F(ServiceMode, AStartWithoutItsFolderShowsItsExitCodesAndWhyInTheEventLog) {
  const vantoro::testing::UntakeableFolder untakeable;
  if (!untakeable.planted()) GTEST_SKIP() << "this file system keeps no immutable files";
  ASSERT_EQ(sc({"start", std::string(kServiceName)}).exit_code, 0);
  const platform::ServiceStatus stopped = await_state(platform::kServiceStopped);

  EXPECT_EQ(stopped.win32_exit_code, 1066u);
  EXPECT_EQ(stopped.service_specific_exit_code, 1u);
  const std::string query = sc({"query", std::string(kServiceName)}).output;
  EXPECT_THAT(query, ::testing::HasSubstr("WIN32_EXIT_CODE    : 1066  (0x42a)\n"));
  EXPECT_THAT(query, ::testing::HasSubstr("SERVICE_EXIT_CODE  : 1  (0x1)\n"));

  const std::string events = root_.path() + "/eventlog/Application";
  auto names = platform::list_directory(platform::windows_path_of(events));
  ASSERT_TRUE(names.ok()) << names.message();
  ASSERT_EQ(names->size(), 1u);
  EXPECT_THAT(read_or_empty(platform::windows_path_of(events + "/" + names->front())),
              ::testing::AllOf(
                  ::testing::HasSubstr("<Provider Name=\"VantoroService\"/>"),
                  ::testing::HasSubstr("<Level>2</Level>"),
                  // With the cause of the failed set-aside: no console shows its own line.
                  ::testing::HasSubstr("<Data>Service-Fehler: C:\\ProgramData\\Vantoro ist nach 1 "
                                       "Versuch kein Ordner des Service (zuletzt lag dort eine "
                                       "Datei; Beiseitelegen fehlgeschlagen: Operation not permitted "
                                       "(os error 1)); dort wird nichts gelesen oder geschrieben.</Data>")));
  EXPECT_EQ(platform::read_file(R"(C:\ProgramData\Vantoro)").value_or(""), "no folder");
}

TEST_F(ServiceMode, ShutdownLeavesACleanStopMarkForTheNextStart) {
  ASSERT_EQ(sc({"start", std::string(kServiceName)}).exit_code, 0);
  const std::uint32_t first_pid = await_state(platform::kServiceRunning).process_id;
  // Start-up consumes an old mark; the shutdown comes once the service has got past it.
  ASSERT_TRUE(log_shows("Pipe bereit"));
  auto shutdown = sc({"control", std::string(kServiceName), "shutdown"});
  EXPECT_EQ(shutdown.exit_code, 0) << shutdown.output;
  EXPECT_EQ(await_state(platform::kServiceStopped).win32_exit_code, 0u);
  EXPECT_TRUE(log_has("[INFO] Shutdown-Signal empfangen (System fährt herunter).\n"));
  EXPECT_TRUE(log_has("[INFO] Service beendet.\n"));
  auto mark = platform::read_file(R"(C:\ProgramData\Vantoro\state\clean_stop.flag)");
  ASSERT_TRUE(mark.ok());
  EXPECT_FALSE(mark->empty());
  EXPECT_EQ(mark->find_first_not_of("0123456789"), std::string::npos) << *mark;

  // The next start, once the first process has ended, consumes the mark.
  ASSERT_TRUE(eventually([&] { return !platform::Process::open(first_pid).ok(); }));
  ASSERT_EQ(sc({"start", std::string(kServiceName)}).exit_code, 0);
  await_state(platform::kServiceRunning);
  ASSERT_TRUE(eventually([] { return count_in_log("Pipe bereit") == 2; }));
  EXPECT_FALSE(platform::path_exists(R"(C:\ProgramData\Vantoro\state\clean_stop.flag)"));
}

// Users may stop the service (the desktop app does at its exit), but a student cannot end a focus session
// that way: while one runs the service does not take Stop, and sc.exe shows the refusal.
TEST_F(ServiceMode, NoUserCanStopTheServiceWhileASessionRuns) {
  vantoro::testing::SecondUser student;
  vantoro::testing::open_to_other_users(root_.path());
  const std::string app =
      vantoro::testing::install_program(VANTORO_SEND, R"(C:\Program Files\Vantoro\vantoro.exe)");
  const auto from_app = [&](const std::string& request) {
    auto run = platform::run_program(app, {app, request});
    return run ? run->output : run.message();
  };
  const std::string name(kServiceName);
  ASSERT_EQ(sc({"sdset", name, std::string(kServiceSecurity)}).exit_code, 0);
  ASSERT_EQ(sc({"start", name}).exit_code, 0);
  EXPECT_EQ(await_state(platform::kServiceRunning).controls_accepted, 0x3C5u);
  ASSERT_TRUE(log_shows("Pipe bereit"));

  ASSERT_EQ(
      from_app(
          R"({"StartBlocklistMode":{"blocked_apps":["Steam.exe"],"timer_seconds":600,"lock_type":"timer"}})"),
      "{\"Success\":\"Blocklist aktiviert\"}\n");
  EXPECT_EQ(platform::query_service_status(kServiceName)->controls_accepted, 0x3C4u);
  const std::string refusal =
      "[SC] ControlService FAILED 1052:\n\nThe requested control is not valid for this service.\n\n";
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto stop = sc_as(student, {"stop", name});
    EXPECT_EQ(stop.output, refusal);
    EXPECT_EQ(stop.exit_code, platform::sc::exit_status_for(1052));
  }
  EXPECT_EQ(sc({"stop", name}).output, refusal) << "the status refuses Stop to everyone";
  EXPECT_THAT(sc({"query", name}).output,
              ::testing::HasSubstr("(NOT_STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)"));
  EXPECT_THAT(from_app("\"GetSessionStatus\""), ::testing::HasSubstr("\"active\":true"));
  EXPECT_EQ(ping(), "\"Pong\"\n");

  ASSERT_EQ(from_app("\"EndSession\""), "{\"Success\":\"Session beendet\"}\n");
  EXPECT_EQ(platform::query_service_status(kServiceName)->controls_accepted, 0x3C5u);
  auto stop = sc_as(student, {"stop", name});
  EXPECT_EQ(stop.exit_code, 0) << stop.output;
  EXPECT_EQ(await_state(platform::kServiceStopped).win32_exit_code, 0u);
}

}  // namespace
}  // namespace vantoro::service
