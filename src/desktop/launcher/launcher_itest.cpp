// The launcher on a fresh root with the built sc.exe and the real service: installed, it is started and
// stopped through sc; not installed, it is started standalone from the program's folder. Autostart is
// switched through the service it started.
#include <gtest/gtest.h>

#include "desktop/commands/recording_app.h"
#include "desktop/core/registry_string.h"
#include "desktop/core/service_pipe.h"
#include "desktop/core/ui_log.h"
#include "desktop/launcher/launcher.h"
#include "desktop/launcher/system_launcher.h"
#include "platform/process.h"
#include "platform/service_control.h"
#include "platform/shell.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/programs.h"
#include "testing/service_state.h"
#include "testing/temp_root.h"

namespace vantoro::desktop::launcher {
namespace {

using Lines = std::vector<std::string>;

// The app's folder as the tests install into it; service_ is placed here so find_service_program
// finds it beside kApp.
constexpr std::string_view kAppFolder = R"(C:\Program Files\Vantoro)";
constexpr std::string_view kApp = R"(C:\Program Files\Vantoro\vantoro.exe)";

// This computer's launcher, as if it ran as vantoro.exe in the app's folder, and without the watchdog thread
// (it would outlive the test).
class AppLauncher final : public LauncherSystem {
 public:
  explicit AppLauncher(PipeOpener& opener) : system_(opener) {}
  Result<platform::ProgramRun> run_sc(const std::vector<std::string>& args) override {
    return system_.run_sc(args);
  }
  bool probe_pipe() override { return system_.probe_pipe(); }
  // A fixed path makes start_standalone search kAppFolder, where the fixture installed service_,
  // whatever folder the test binary runs from.
  Result<std::string> executable_path() override { return std::string(kApp); }
  bool file_exists(std::string_view path) override { return system_.file_exists(path); }
  std::intptr_t run_elevated(std::string_view program, std::string_view parameters) override {
    return system_.run_elevated(program, parameters);
  }
  // Reports success without running the body, so ensure_service_running never reaches its
  // internal-error stop and no watchdog thread outlives the test.
  bool spawn_detached(std::function<void()>) override { return true; }
  void keep_in_log(std::string_view line) override { system_.keep_in_log(line); }

 private:
  SystemLauncher system_;
};

class LauncherOnThisComputer : public ::testing::Test {
 protected:
  // Runs after every test, including one that stopped at a failed ASSERT, so a copy left running
  // by one test is gone before the next starts.
  ~LauncherOnThisComputer() override {
    // Whatever still runs of the service is ended.
    for (const platform::ProcessId pid : service_processes()) {
      if (auto opened = platform::Process::open(pid)) (void)opened->terminate(1);
    }
  }

  // The running copies of this root's service program.
  std::vector<platform::ProcessId> service_processes() const {
    std::vector<platform::ProcessId> found;
    for (const auto& process : platform::snapshot_processes()) {
      // The name alone could match copies from other roots; the full image path must equal
      // service_ for the copy to count.
      if (process.exe != "vantoro-service.exe") continue;
      auto opened = platform::Process::open(process.pid);
      if (opened && opened->image_path().value_or("") == service_) found.push_back(process.pid);
    }
    return found;
  }

  // Members are built in declaration order, so root exists before sc_ and service_ are installed
  // and before the opener and launcher are made.
  testing::TempRoot root;
  std::string sc_ = testing::install_program(VANTORO_SC, R"(C:\Windows\System32\sc.exe)");
  std::string service_ =
      testing::install_program(VANTORO_SERVICE_EXE, std::string(kAppFolder) + "\\vantoro-service.exe");
  // The opener expects a server from kAppFolder, the folder where service_ was installed.
  ServicePipeOpener opener{ExpectedServer{std::string(kAppFolder)}};
  AppLauncher system{opener};
  RecordingConsole console;
  // Default settings apply here: a 15 s pipe wait with 500 ms between probes.
  ServiceLauncher launcher{system, platform::system_clock(), console};
  std::atomic<bool> session_active{false};
};

TEST_F(LauncherOnThisComputer, InstalledAndStoppedItIsStartedThroughScAndStoppedAgain) {
  // --install registers service_ with the service manager; it must exit with 0 and leave the
  // service Stopped before the launcher runs.
  auto installed = platform::run_program(service_, {service_, "--install"});
  ASSERT_TRUE(installed && installed->exit_code == 0)
      << (installed ? installed->errors : installed.message());
  ASSERT_EQ(query_service_state(launcher), ServiceState::Stopped);
  // Clearing drops the output of the check above, so the lines below come only from
  // ensure_service_running.
  console.clear();

  ensure_service_running(launcher, session_active);
  const Lines lines = console.lines();
  // lines[0] holds the sc query output printed by query_service_state and is not compared; only
  // the count floor, lines[1], lines[2] and the last line are fixed.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "out: [LAUNCHER] Service gestoppt. Starte via SCM...");
  EXPECT_EQ(lines[2], "out: [LAUNCHER] Service gestartet via SCM.");
  EXPECT_EQ(lines.back(), "out: [LAUNCHER] Service-Pipe verfuegbar.");
  EXPECT_TRUE(probe_service_pipe(opener));

  // Autostart goes through the service, asked by the app (vantoro-invoke in its place): it removes and writes
  // the Run value.
  const std::string app = testing::install_program(VANTORO_INVOKE, kApp);
  // Returns the invoked program's stdout, or the failure message when it could not run, so a
  // failed run shows up in the EXPECT_EQ output.
  auto set = [&](std::string_view arguments) {
    auto run = platform::run_program(app, {app, "set_autostart_enabled", std::string(arguments)});
    return run ? run->output : run.message();
  };
  // The whole stdout is compared, so the command prints no lines of its own and its result is
  // null.
  EXPECT_EQ(set(R"({"enabled":false})"), "{\"ok\":null}\n");
  EXPECT_FALSE(read_autostart_enabled(platform::system_registry()));
  EXPECT_EQ(set(R"({"enabled":true})"), "{\"ok\":null}\n");
  // The Run value quotes kApp because the path contains spaces, then adds --autostart.
  EXPECT_EQ(read_registry_string(platform::system_registry(), kRunKey, kRunValueName).value_or(""),
            "\"" + std::string(kApp) + "\" --autostart");

  // stop_service only asks sc, so the test waits for the Stopped state before expecting the pipe
  // to be gone.
  ASSERT_TRUE(stop_service(launcher).ok());
  testing::await_service_state(kServiceName, platform::kServiceStopped);
  EXPECT_FALSE(probe_service_pipe(opener));
}

TEST_F(LauncherOnThisComputer, NotInstalledItIsStartedStandaloneFromTheProgramsFolder) {
  // Without --install, sc query finds no service, so query_service_state gives QueryFailed,
  // service_installed is false and the launcher takes the standalone path.
  ensure_service_running(launcher, session_active);
  // sc's answer that it knows no such service is kept in the log, not shown.
  EXPECT_EQ(console.lines(),
            (Lines{"out: [LAUNCHER] Service nicht installiert. Fallback: standalone Modus...",
                   "out: [LAUNCHER] Starte Service elevated (standalone): " + service_,
                   "out: [LAUNCHER] Standalone-Service gestartet (UAC akzeptiert).",
                   "out: [LAUNCHER] Service-Pipe verfuegbar."}));
  // A missing log reads as an empty string, so the find fails and the log's text appears in the
  // failure message.
  const std::string log = testing::read_or_empty(kUiLogPath);
  EXPECT_NE(log.find("] [LAUNCHER] sc query output: [SC] EnumQueryServicesStatus:OpenService FAILED 1060:"),
            std::string::npos)
      << log;
  // The identity check of the pipe accepts it.
  EXPECT_TRUE(probe_service_pipe(opener));
}

TEST_F(LauncherOnThisComputer, TheWatchdogBringsAStandaloneServiceBackStandaloneDuringASession) {
  ensure_service_running(launcher, session_active);
  ASSERT_TRUE(probe_service_pipe(opener));
  const std::string app = testing::install_program(VANTORO_INVOKE, kApp);
  auto invoke = [&](std::string_view command, std::string_view arguments) {
    auto run = platform::run_program(app, {app, std::string(command), std::string(arguments)});
    return run ? run->output : run.message();
  };
  // Starts a timed blocklist session so the service holds state that must still be reported after
  // its process is killed; only the confirmation text is checked.
  EXPECT_NE(invoke("start_blocklist_mode",
                   R"({"blockedApps":["notepad.exe"],"timerSeconds":1500,"lockType":"timer"})")
                .find("Blocklist aktiviert"),
            std::string::npos);
  session_active = true;  // as the enforcer sets it from the service's state

  // Exactly one copy must run, so the one killed is the one the watchdog has to replace.
  const std::vector<platform::ProcessId> killed = service_processes();
  ASSERT_EQ(killed.size(), 1u);
  ASSERT_TRUE(platform::Process::open(killed[0])->terminate(1));
  // Polls until the probe fails, so watchdog_check below is sure to see an unreachable pipe.
  ASSERT_TRUE(testing::eventually([&] { return !probe_service_pipe(opener); }));

  console.clear();
  // One check stands in for the thread's loop; with session_active set and no pipe, it goes
  // through bring_up_service and again takes the standalone path.
  watchdog_check(launcher, session_active);
  EXPECT_EQ(console.lines(),
            (Lines{"out: [WATCHDOG] Service waehrend aktiver Session nicht erreichbar — heile...",
                   "out: [LAUNCHER] Service nicht installiert. Fallback: standalone Modus...",
                   "out: [LAUNCHER] Starte Service elevated (standalone): " + service_,
                   "out: [LAUNCHER] Standalone-Service gestartet (UAC akzeptiert).",
                   "out: [LAUNCHER] Service-Pipe verfuegbar."}));
  EXPECT_TRUE(probe_service_pipe(opener));
  const std::vector<platform::ProcessId> revived = service_processes();
  ASSERT_EQ(revived.size(), 1u);
  // A different pid proves a new process answers the pipe, not the killed one.
  EXPECT_NE(revived[0], killed[0]);
  // The session outlived its service.
  const std::string status = invoke("get_session_status", "{}");
  // active:true shows the revived service reports the session started before the kill.
  EXPECT_TRUE(status.starts_with(R"({"ok":{"active":true,)")) << status;
}

TEST_F(LauncherOnThisComputer, AProgramThatCannotStartIsAShellExecuteFailure) {
  // ShellExecuteW returns 2 for a program that does not exist, which is at most 32 and so a
  // failure for start_service_elevated; sc_ itself starts and returns above 32.
  EXPECT_EQ(platform::shell_execute_runas(R"(C:\nowhere\vantoro-service.exe)", "--standalone"), 2);
  EXPECT_GT(platform::shell_execute_runas(sc_, "query"), 32);
}

}  // namespace
}  // namespace vantoro::desktop::launcher
