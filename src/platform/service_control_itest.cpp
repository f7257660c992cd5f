/*
 * Integration tests that drive the service manager through the installed sc.exe and the platform
 * calls, inside a temporary root. They cover registry registration, start and control delivery,
 * restarts by failure actions, deletion of a running service, access set by the security
 * descriptor, and how the control channel copes with idle connections, lock files held by others
 * and a full descriptor table. Each test gets a fresh ServiceControlTest fixture, which installs
 * sc.exe and the test service into the root and, when the test ends, stops any service still
 * running. ForeignProbe runs a helper program as a second user and reads back the one-line note it
 * writes. The three /proc helpers measure the service process from outside.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/files.h"
#include "platform/linux/proc_files.h"
#include "platform/linux/sc/sc_command.h"
#include "platform/linux/scm_store.h"
#include "platform/linux/unix_socket.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service_control.h"
#include "platform/service_host.h"
#include "platform/step_hold.h"
#include "testing/eventually.h"
#include "testing/programs.h"
#include "testing/second_user.h"
#include "testing/service_state.h"
#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

using namespace std::chrono_literals;

// Every test registers and controls this one service name, so each test relies on the fixture's
// teardown and a fresh root to start from nothing.
constexpr std::string_view kName = "TestSvc";
// The test service is given this Windows path on its command line and appends one line per control
// it handles, which log() reads back.
constexpr std::string_view kLog = R"(C:\svc\controls.log)";

class ServiceControlTest : public ::testing::Test {
 protected:
  // Declared first, so it is built before the members below that install programs and create
  // folders.
  testing::TempRoot root;
  std::string sc = testing::install_program(VANTORO_SC, R"(C:\Windows\System32\sc.exe)");
  std::string service =
      testing::install_program(VANTORO_TEST_SERVICE, R"(C:\Program Files\Test Svc\test-service.exe)");
  // Kept as a member only so the folder is created during fixture construction, before any test
  // body runs.
  Status log_folder = create_directories(R"(C:\svc)");

  // The destructor body runs before the members are destroyed, so the root still exists while the
  // service is stopped here.
  ~ServiceControlTest() override {
    // A failed test leaves nothing running behind its root.
    auto status = query_service_status(kName);
    if (status && status->current_state != kServiceStopped) {
      (void)control_service(kName, kControlStop);
      await_state(kServiceStopped);
    }
  }

  // run_program takes the program itself as the first argument, as argv[0]. On a failed launch the
  // test gets an EXPECT failure and an empty ProgramRun, so callers can still compare its fields.
  ProgramRun sc_run(std::vector<std::string> args) {
    args.insert(args.begin(), sc);
    auto run = run_program(sc, args);
    EXPECT_TRUE(run) << run.message();
    return run ? *run : ProgramRun{};
  }

  // extra_args is appended directly after the log path, so a caller must supply its own leading
  // blank.
  void create(std::string_view extra_args = "") {
    // The service path contains "Program Files", so it is quoted, and the service name and log
    // path follow as arguments.
    const std::string bin =
        "\"" + service + "\" " + std::string(kName) + " " + std::string(kLog) + std::string(extra_args);
    auto run = sc_run({"create", std::string(kName), "binPath=", bin, "start=", "auto",
                       "DisplayName=", "Test Service", "depend=", "EventLog"});
    // An ASSERT in a helper ends only this helper. The calling test carries on unless it checks
    // for a fatal failure.
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_EQ(run.output, "[SC] CreateService SUCCESS\n");
  }

  // Waits (bounded, in real time) until the service's process has reported STATE.
  ServiceStatus await_state(std::uint32_t state) { return testing::await_service_state(kName, state); }

  // A log that does not exist yet reads as empty, so a comparison fails instead of throwing.
  std::string log() { return read_file(kLog).value_or(""); }
};

// The probe run as USER with ARGS, whose last is the host file it notes its result in; ended at the end.
class ForeignProbe {
 public:
  // note_ is taken from the last argument before args is extended, and each probe gets a
  // separately numbered copy of the probe program.
  ForeignProbe(const testing::SecondUser& user, std::vector<std::string> args)
      : note_(args.back()),
        probe_(
            testing::install_program(VANTORO_PROBE, R"(C:\svc\probe-)" + std::to_string(++count_) + ".exe")) {
    args.insert(args.begin(), probe_);
    LaunchOptions options;
    options.uid = user.uid();
    auto pid = start_program(probe_, args, options);
    EXPECT_TRUE(pid) << pid.message();
    if (pid) pid_ = *pid;
  }
  ~ForeignProbe() {
    // pid_ stays 0 when the start failed, so there is no process to kill or reap.
    if (pid_ == 0) return;
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    (void)wait_for_child(pid_);
  }
  // What the probe noted, once it has.
  std::string note() const {
    std::string text;
    // If the bounded wait runs out, text stays empty and the caller's comparison reports the
    // failure.
    testing::eventually([&] {
      std::getline(std::ifstream(note_), text);
      return !text.empty();
    });
    return text;
  }

 private:
  static inline int count_ = 0;  // each its own copy: a running one cannot be overwritten
  std::string note_;
  std::string probe_;
  ProcessId pid_ = 0;
};

// Reads the "Threads:" line of /proc/<pid>/status. std::stoul skips the tab after the 8-character
// label. The result is 0 when the process or the line is gone.
std::size_t thread_count(std::uint32_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::stoul(line.substr(8));
  }
  return 0;
}

// Each entry under /proc/<pid>/fd is named by its descriptor number. For example, open descriptors
// 0, 1, 2 and 7 give 7.
rlim_t highest_descriptor(std::uint32_t pid) {
  rlim_t highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    highest = std::max<rlim_t>(highest, std::stoul(entry.path().filename().string()));
  return highest;
}

// This is the sum of user and kernel clock ticks, or 0 when the stat file cannot be read.
std::uint64_t cpu_ticks(std::uint32_t pid) {
  auto stat = linux_impl::read_proc_stat(pid);
  return stat ? stat->user_ticks + stat->kernel_ticks : 0;
}

TEST_F(ServiceControlTest, RegistersServicesAsWindowsKeepsThem) {
  // The service is created with start=auto, and the config call below switches it to demand start.
  // That is why Start reads 3 further down.
  create();
  EXPECT_EQ(sc_run({"description", std::string(kName), "Enforces", "focus."}).output,
            "[SC] ChangeServiceConfig2 SUCCESS\n");
  EXPECT_EQ(sc_run({"failure", std::string(kName), "reset=", "600",
                    "actions=", "restart/5000/restart/30000/restart/60000"})
                .exit_code,
            0);
  EXPECT_EQ(sc_run({"failureflag", std::string(kName), "1"}).exit_code, 0);
  EXPECT_EQ(sc_run({"sdset", std::string(kName), "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCLCSWRPWPLOCRRC;;;IU)"})
                .output,
            "[SC] SetServiceObjectSecurity SUCCESS\n");
  EXPECT_EQ(sc_run({"config", std::string(kName), "start=", "demand"}).output,
            "[SC] ChangeServiceConfig SUCCESS\n");

  Registry& reg = system_registry();
  const std::string key = R"(HKLM\SYSTEM\CurrentControlSet\Services\TestSvc)";
  // 3 is kServiceDemandStart, set by the later config call, not the auto start given at creation.
  EXPECT_EQ(reg.get_value(key, "Start")->number(), 3u);
  EXPECT_EQ(reg.get_value(key, "Type")->number(), 0x10u);
  EXPECT_EQ(*reg.get_value(key, "DependOnService"), RegValue::multi_sz({"EventLog"}));
  EXPECT_EQ(reg.get_value(key, "ImagePath")->type, RegType::ExpandSz);
  EXPECT_EQ(*reg.get_value(key, "ObjectName")->text(), "LocalSystem");
  EXPECT_EQ(*reg.get_value(key, "Description")->text(), "Enforces focus.");
  EXPECT_EQ(reg.get_value(key, "FailureActionsOnNonCrashFailures")->number(), 1u);
  EXPECT_EQ(*reg.get_value(key + R"(\Security)", "Security")->text(),
            "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCLCSWRPWPLOCRRC;;;IU)");
  auto actions = query_service_failure_actions(kName);
  ASSERT_TRUE(actions);
  // Each restart in the actions string becomes type 1 (kActionRestart) with its delay in
  // milliseconds. The reset period is kept in seconds, and the message and command stay empty.
  EXPECT_EQ(*actions, (FailureActions{600, "", "", {{1, 5000}, {1, 30000}, {1, 60000}}}));

  const std::string qc = sc_run({"qc", std::string(kName)}).output;
  EXPECT_NE(qc.find("        START_TYPE         : 3   DEMAND_START\n"), std::string::npos) << qc;
  EXPECT_NE(qc.find("        DISPLAY_NAME       : Test Service\n"), std::string::npos) << qc;
  EXPECT_NE(qc.find("        DEPENDENCIES       : EventLog\n"), std::string::npos) << qc;
  const std::string qfailure = sc_run({"qfailure", std::string(kName)}).output;
  EXPECT_NE(qfailure.find("RESTART -- Delay = 30000 milliseconds."), std::string::npos) << qfailure;

  // A second create under the same name fails with 1073, and sc turns the Windows code into its
  // exit status.
  auto again = sc_run({"create", std::string(kName), "binPath=", "x"});
  EXPECT_EQ(again.exit_code, sc::exit_status_for(1073));
  EXPECT_EQ(again.output, "[SC] CreateService FAILED 1073:\n\nThe specified service already exists.\n\n");
  auto missing = sc_run({"query", "NoSuchService"});
  EXPECT_EQ(missing.exit_code, sc::exit_status_for(1060));
  EXPECT_EQ(missing.output,
            "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\n\n"
            "The specified service does not exist as an installed service.\n\n");
  // Both a create with no binPath and an unknown verb end with the raw exit code 87, not one
  // mapped through exit_status_for.
  EXPECT_EQ(sc_run({"create", "x"}).exit_code, 87);
  EXPECT_EQ(sc_run({"bogus", "x"}).exit_code, 87);

  EXPECT_EQ(sc_run({"delete", std::string(kName)}).output, "[SC] DeleteService SUCCESS\n");
  EXPECT_FALSE(reg.key_exists(key));
}

TEST_F(ServiceControlTest, StartsDeliversControlsAndStops) {
  create();
  // "extra" is passed to the service as a start argument, in addition to the arguments in its
  // binPath.
  auto start = sc_run({"start", std::string(kName), "extra"});
  ASSERT_EQ(start.exit_code, 0) << start.output;
  EXPECT_NE(start.output.find("        PID                : "), std::string::npos) << start.output;
  const ServiceStatus running = await_state(kServiceRunning);
  // 0x3C5 is the sum of the accept flags Stop (0x1), Shutdown (0x4), PowerEvent (0x40),
  // SessionChange (0x80), Preshutdown (0x100) and TimeChange (0x200). It does not include
  // PauseContinue (0x2), which is why the pause control below is refused.
  EXPECT_EQ(running.controls_accepted, 0x3C5u);
  EXPECT_NE(running.process_id, 0u);
  const std::string query = sc_run({"query", std::string(kName)}).output;
  EXPECT_NE(query.find("        STATE              : 4  RUNNING \n"
                       "                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)\n"),
            std::string::npos)
      << query;
  // Starting a service that is already running fails with 1056.
  EXPECT_EQ(sc_run({"start", std::string(kName)}).exit_code, sc::exit_status_for(1056));

  // The power control with event 0x8013 (kPowerSettingChange) reaches the service with the console
  // display setting's GUID, as the second log line shows. 32787 is 0x8013 in decimal.
  EXPECT_EQ(sc_run({"control", std::string(kName), "power", "0x8013", "0"}).exit_code, 0);
  EXPECT_EQ(sc_run({"control", std::string(kName), "power", "4"}).exit_code, 0);
  EXPECT_EQ(sc_run({"control", std::string(kName), "session", "7", "1"}).exit_code, 0);
  EXPECT_EQ(sc_run({"control", std::string(kName), "timechange"}).exit_code, 0);
  EXPECT_EQ(sc_run({"interrogate", std::string(kName)}).exit_code, 0);
  // Not accepted: the manager refuses it before the service sees it; accepted but unknown: the handler's 120.
  auto pause = sc_run({"control", std::string(kName), "2"});
  EXPECT_EQ(pause.exit_code, sc::exit_status_for(1052));
  EXPECT_EQ(pause.output,
            "[SC] ControlService FAILED 1052:\n\nThe requested control is not valid for this service.\n\n");
  // Control 130 is user-defined, so no accept flag applies and it is always delivered. The failure
  // comes from the service's handler, not the manager.
  EXPECT_EQ(sc_run({"control", std::string(kName), "130"}).exit_code, sc::exit_status_for(120));

  auto stop = sc_run({"stop", std::string(kName)});
  EXPECT_EQ(stop.exit_code, 0) << stop.output;
  await_state(kServiceStopped);
  // The log lists the controls in the order sent. Their codes are 13 for power, 14 for session, 16
  // for time change, 4 for interrogate, 130 for the user control and 1 for stop. The refused pause
  // never appears.
  EXPECT_EQ(log(),
            "main 2\n"
            "13 32787 0 0 6FE69556-704A-47A0-8F24-C28D936FDA47\n"
            "13 4 0 0 -\n"
            "14 7 1 1 -\n"
            "16 0 0 0 -\n"
            "4 0 0 0 -\n"
            "130 0 0 0 -\n"
            "1 0 0 0 -\n");
  auto stopped = sc_run({"stop", std::string(kName)});
  // Stopping a service that is not running fails with 1062.
  EXPECT_EQ(stopped.exit_code, sc::exit_status_for(1062));
  EXPECT_NE(sc_run({"query", std::string(kName)}).output.find("1  STOPPED"), std::string::npos);
}

// As StartServiceW, a start succeeds once the process has connected, whatever it does after: held before its
// first look until the service has run, been stopped and ended, it still reports the start, not the stop.
TEST_F(ServiceControlTest, AStartThatLooksOnlyAfterTheServiceEndedStillSucceeds) {
  create();
  const std::string hold = root.path() + "/test-hold";
  LaunchOptions held;
  // The step-hold variable makes this sc run pause at its poll step. It waits there, with
  // reached-N markers under the hold folder, until a go-all folder appears.
  held.environment[std::string(kStepHoldVariable)] = "poll " + std::string(kName);
  auto start = std::async(std::launch::async, [&] {
    return run_program(sc, {sc, "start", std::string(kName)}, held);
  });
  // If an ASSERT returns early, the future from std::async would block in its destructor on a held
  // sc. LetGo is declared after start, so it is destroyed first, releases the hold and lets the
  // wait end.
  struct LetGo {
    std::string go;
    ~LetGo() { std::filesystem::create_directories(go); }
  } let_go{hold + "/go-all"};
  // The start is now parked before its first status poll, so everything that follows happens
  // before it looks.
  ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(hold + "/reached-1"); }));

  await_state(kServiceRunning);
  ASSERT_TRUE(control_service(kName, kControlStop));
  // The supervisor has seen the process end and stored the stop in its place.
  ASSERT_TRUE(testing::eventually([] {
    const scm::StoredStatus stored = scm::read_status(kName);
    return stored.status.current_state == kServiceStopped && stored.status.process_id == 0;
  }));
  // This releases the held start. The later create_directories in LetGo's destructor then finds
  // the folder already there.
  std::filesystem::create_directories(hold + "/go-all");
  auto run = start.get();
  ASSERT_TRUE(run) << run.message();
  EXPECT_EQ(run->exit_code, 0) << run->output;
  // The start still exits 0 even though the status it prints is STOPPED.
  EXPECT_NE(run->output.find("1  STOPPED"), std::string::npos) << run->output;
}

TEST_F(ServiceControlTest, ASilentCallerHoldsUpNoControl) {
  create();
  ASSERT_EQ(sc_run({"start", std::string(kName)}).exit_code, 0);
  await_state(kServiceRunning);
  // The connection is opened and never written to. It stays open until the end of the test, while
  // the interrogate and stop below still have to be answered.
  auto silent = linux_impl::connect_unix(system_root() + "/scm/testsvc.ctl");
  ASSERT_TRUE(silent) << silent.message();
  auto interrogate = sc_run({"interrogate", std::string(kName)});
  EXPECT_EQ(interrogate.exit_code, 0) << interrogate.output;
  EXPECT_EQ(sc_run({"stop", std::string(kName)}).exit_code, 0);
  await_state(kServiceStopped);
}

TEST_F(ServiceControlTest, ACrashedServiceIsRestartedByItsFailureActions) {
  create();
  // There is one action: restart with no delay, and a 600-second reset period.
  ASSERT_EQ(sc_run({"failure", std::string(kName), "reset=", "600", "actions=", "restart/0"}).exit_code, 0);
  ASSERT_EQ(sc_run({"start", std::string(kName)}).exit_code, 0);
  const std::uint32_t first = await_state(kServiceRunning).process_id;
  // The test service dies while handling control 200. The manager reports 1061 to the caller, and
  // the supervisor applies the restart.
  EXPECT_EQ(sc_run({"control", std::string(kName), "200"}).exit_code,
            sc::exit_status_for(1061));  // the process died mid-answer
  EXPECT_TRUE(testing::eventually([&] {
    auto status = query_service_status(kName);
    // A running state under a new process id shows that the failure action ran, not that the first
    // process survived.
    return status && status->current_state == kServiceRunning && status->process_id != first;
  }));

  // Deleting a running service waits for its stop.
  EXPECT_EQ(sc_run({"delete", std::string(kName)}).exit_code, 0);
  // The first delete only marks the running service. A second delete finds it marked and fails
  // with 1072.
  EXPECT_EQ(sc_run({"delete", std::string(kName)}).exit_code, sc::exit_status_for(1072));
  EXPECT_EQ(sc_run({"stop", std::string(kName)}).exit_code, 0);
  // Once the stop completes, the marked service's registry key is removed, and a query then finds
  // no such service.
  EXPECT_TRUE(testing::eventually(
      [] { return !system_registry().key_exists(R"(HKLM\SYSTEM\CurrentControlSet\Services\TestSvc)"); }));
  EXPECT_EQ(sc_run({"query", std::string(kName)}).exit_code, sc::exit_status_for(1060));
}

TEST_F(ServiceControlTest, OrdinaryUsersControlOnlyWhatTheDescriptorGrants) {
  // Switching to another uid in LaunchOptions needs root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // Other users need read and search access on the root to run the installed sc.exe and reach its
  // files.
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  create();
  // This descriptor gives full rights to SY and limited rights to SU. The checks below show that
  // the uid-65534 caller is denied stop, interrogate and delete under it, but can still query.
  ASSERT_EQ(
      sc_run({"sdset", std::string(kName), "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCLCSWLOCRRC;;;SU)"}).exit_code,
      0);
  ASSERT_EQ(sc_run({"start", std::string(kName)}).exit_code, 0);
  await_state(kServiceRunning);
  LaunchOptions nobody;
  nobody.uid = 65534;
  auto as_user = [&](const std::string& verb) {
    auto run = run_program(sc, {sc, verb, std::string(kName)}, nobody);
    EXPECT_TRUE(run) << run.message();
    return run ? *run : ProgramRun{};
  };
  const ProgramRun denied = as_user("stop");
  EXPECT_EQ(denied.exit_code, sc::exit_status_for(5));
  EXPECT_EQ(denied.output, "[SC] ControlService FAILED 5:\n\nAccess is denied.\n\n");
  EXPECT_EQ(as_user("interrogate").exit_code, sc::exit_status_for(5));
  // The query succeeds here, while the stop, interrogate and delete around it are refused with
  // code 5.
  EXPECT_NE(as_user("query").output.find("4  RUNNING"), std::string::npos);
  EXPECT_EQ(as_user("delete").output, "[SC] DeleteService FAILED 5:\n\nAccess is denied.\n\n");

  // Interactive users may stop it once the descriptor says so (the product's own descriptor does).
  ASSERT_EQ(sc_run({"sdset", std::string(kName), "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCLCSWRPWPLOCRRC;;;IU)"})
                .exit_code,
            0);
  // With the IU entry in place, the same caller may interrogate and stop.
  EXPECT_EQ(as_user("interrogate").exit_code, 0);
  EXPECT_EQ(as_user("stop").exit_code, 0);
  await_state(kServiceStopped);
}

TEST_F(ServiceControlTest, AProgramNotStartedByTheManagerCannotConnect) {
  // Launched directly rather than by the manager, the service program fails to connect, prints
  // error 1063 and exits with 1.
  auto run = run_program(service, {service, std::string(kName), std::string(kLog)});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_EQ(run->errors,
            "The service process could not connect to the service controller. (os error 1063)\n");
  // The test process has no manager connection either, so registering a handler in it fails too.
  EXPECT_FALSE(register_service_control_handler(kName, {}));
}

TEST_F(ServiceControlTest, AProgramThatNeverConnectsFailsToStart) {
  const std::string probe = testing::install_program(VANTORO_PROBE, R"(C:\svc\probe.exe)");
  ServiceConfig config;
  // The probe exits at once without connecting as a service, so the start waits and then fails
  // with 1053.
  config.binary_path = probe + " exit 0";
  ASSERT_TRUE(create_service(kName, config));
  auto start = sc_run({"start", std::string(kName)});
  EXPECT_EQ(start.exit_code, sc::exit_status_for(1053)) << start.output;
  ServiceConfigChange disable;
  disable.start_type = kServiceDisabled;
  ASSERT_TRUE(change_service_config(kName, disable));
  // A disabled service refuses to start with 1058, before any process is launched.
  EXPECT_EQ(sc_run({"start", std::string(kName)}).exit_code, sc::exit_status_for(1058));
}

// Another user may reach the control channel (what it may send is checked per control), but however many
// silent connections it opens, it holds only a share of the places: the owner's controls still get through.
TEST_F(ServiceControlTest, IdleCallersOfAnotherUserHoldUpNoControlOfTheOwner) {
  testing::SecondUser student;
  // The root is opened to other users, and C/svc is made writable so the second user's probe can
  // write its note there.
  testing::open_to_other_users(root.path());
  ASSERT_EQ(::chmod((root.path() + "/C/svc").c_str(), 0777), 0);
  create();
  ASSERT_EQ(sc_run({"start", std::string(kName)}).exit_code, 0);
  const std::uint32_t pid = await_state(kServiceRunning).process_id;
  const std::size_t threads_before = thread_count(pid);
  // The probe opens 64 connections to the control socket, holds them without sending anything, and
  // notes how many it opened.
  ForeignProbe callers(student, {"hold-connections", system_root() + "/scm/testsvc.ctl", "64",
                                 root.path() + "/C/svc/callers"});
  ASSERT_EQ(callers.note(), "64");
  // The service adds at most 8 threads for the other user's connections, however many connections
  // that user opens.
  EXPECT_LE(thread_count(pid), threads_before + 8) << "one reader for each of the other user's places";

  EXPECT_NE(sc_run({"query", std::string(kName)}).output.find("4  RUNNING"), std::string::npos);
  auto interrogate = sc_run({"interrogate", std::string(kName)});
  EXPECT_EQ(interrogate.exit_code, 0) << interrogate.output;
  auto stop = sc_run({"stop", std::string(kName)});
  EXPECT_EQ(stop.exit_code, 0) << stop.output;
  await_state(kServiceStopped);
}

// A user who could flock the manager's or the registry's lock file would hold off every start, restart and
// registry write. A lock file of another owner is replaced, a new one is its owner's alone, and the folders
// lose write access for others.
TEST_F(ServiceControlTest, OnlyTheOwnerCanHoldTheLockFiles) {
  testing::SecondUser student;
  testing::open_to_other_users(root.path());
  // C/svc is made world-writable so the second user's probes can write their notes there.
  ASSERT_EQ(::chmod((root.path() + "/C/svc").c_str(), 0777), 0);
  create();
  const std::string scm_folder = root.path() + "/scm";
  const std::string locks[] = {scm_folder + "/testsvc.lock", registry_host_dir() + "/HKLM.json.lock"};
  // The scm folder is created world-writable ahead of time, so the test can check that the manager
  // removes write access for others.
  ASSERT_EQ(::mkdir(scm_folder.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(scm_folder.c_str(), 0777), 0);
  std::vector<std::unique_ptr<ForeignProbe>> holders;
  for (const std::string& lock : locks) {
    std::ofstream(lock).flush();
    // Each lock file is pre-made and handed to the second user, whose probe then flocks it and
    // notes "locked".
    ASSERT_EQ(::chown(lock.c_str(), student.uid(), student.gid()), 0);
    const std::string note = root.path() + "/C/svc/held" + std::to_string(holders.size());
    holders.push_back(
        std::make_unique<ForeignProbe>(student, std::vector<std::string>{"hold-lock", lock, note}));
    ASSERT_EQ(holders.back()->note(), "locked") << lock;
  }

  // The start and the registry write below succeed even though the second user still holds flocks
  // on the old files.
  auto start = sc_run({"start", std::string(kName)});
  ASSERT_EQ(start.exit_code, 0) << start.output;
  await_state(kServiceRunning);
  EXPECT_EQ(sc_run({"description", std::string(kName), "still", "writable"}).exit_code, 0);
  for (const std::string& lock : locks) {
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    // Each lock file is now owned by the effective user with mode 0600, and a new probe of the
    // second user notes "refused".
    EXPECT_EQ(st.st_uid, ::geteuid()) << lock;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << lock;
    const std::string note = root.path() + "/C/svc/again" + std::to_string(holders.size());
    holders.push_back(
        std::make_unique<ForeignProbe>(student, std::vector<std::string>{"hold-lock", lock, note}));
    EXPECT_EQ(holders.back()->note(), "refused") << lock;
  }
  struct stat folder {};
  ASSERT_EQ(::stat(scm_folder.c_str(), &folder), 0);
  // 022 covers the group and other write bits. Both must be clear.
  EXPECT_EQ(folder.st_mode & 022, 0u);
  EXPECT_EQ(sc_run({"stop", std::string(kName)}).exit_code, 0);
  await_state(kServiceStopped);
}

// Out of descriptors, a waiting caller cannot be accepted and poll reports it again at once: the loop pauses
// instead of taking a whole core, and serves again once descriptors are back.
TEST_F(ServiceControlTest, AtTheDescriptorLimitTheControlChannelPausesInsteadOfSpinning) {
  create();
  ASSERT_EQ(sc_run({"start", std::string(kName)}).exit_code, 0);
  const std::uint32_t pid = await_state(kServiceRunning).process_id;
  // No descriptor above those open now: the callers fill the gaps below, then every accept fails.
  rlimit limit{};
  ASSERT_EQ(::prlimit(static_cast<pid_t>(pid), RLIMIT_NOFILE, nullptr, &limit), 0);
  // For example, if the highest open descriptor is 9, the soft limit becomes 10. The new callers
  // can take only the free numbers below 10, and after that every accept fails. The hard limit is
  // kept so the old limit can be restored.
  const rlimit full{highest_descriptor(pid) + 1, limit.rlim_max};
  ASSERT_EQ(::prlimit(static_cast<pid_t>(pid), RLIMIT_NOFILE, &full, nullptr), 0);
  std::vector<linux_impl::Fd> waiting;
  // Twelve callers are more than the gaps below the limit can hold, so some are left waiting and
  // poll keeps reporting them.
  for (int i = 0; i < 12; ++i) {
    auto caller = linux_impl::connect_unix(system_root() + "/scm/testsvc.ctl");
    ASSERT_TRUE(caller) << caller.message();
    waiting.push_back(std::move(*caller));
  }
  // A spinning loop takes whatever share of a core the machine gives it; the pausing one wakes ten times a
  // second for a few microseconds.
  constexpr auto kWindow = std::chrono::seconds(2);
  const auto ticks_per_second = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
  const std::uint64_t before = cpu_ticks(pid);
  std::this_thread::sleep_for(kWindow);
  const std::uint64_t used = cpu_ticks(pid) - before;
  // The bound is a twentieth of the window's ticks. For example, at 100 ticks per second, 2 s
  // gives 200 ticks, and the process may use fewer than 10, which is 5% of one core.
  EXPECT_LT(used, kWindow.count() * ticks_per_second / 20) << "ticks of CPU in " << kWindow.count() << " s";

  // The old limit is restored and the waiting callers are closed, so the channel can serve again
  // and the stop below gets through.
  ASSERT_EQ(::prlimit(static_cast<pid_t>(pid), RLIMIT_NOFILE, &limit, nullptr), 0);
  waiting.clear();
  auto stop = sc_run({"stop", std::string(kName)});
  EXPECT_EQ(stop.exit_code, 0) << stop.output;
  await_state(kServiceStopped);
}

}  // namespace
}  // namespace vantoro::platform
