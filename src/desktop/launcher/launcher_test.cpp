// The launcher and the watchdog against a scripted sc.exe and pipe, their waits stepped on a fake clock.
#include "desktop/launcher/launcher.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "desktop/commands/recording_app.h"
#include "desktop/launcher/scripted_launcher.h"
#include "testing/eventually.h"
#include "testing/fake_clock.h"

namespace vantoro::desktop::launcher {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// sc.exe's report for a running service, with the blank first line and the `\r\n` line ends that
// trimming must take off at both ends but keep inside.
constexpr std::string_view kRunningOutput =
    "\r\nSERVICE_NAME: VantoroService \r\n        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
    "        STATE              : 4  RUNNING \r\n";
// sc.exe's answer for an unregistered service. Its exit code 36 with no state word makes it
// classify as QueryFailed.
constexpr std::string_view kNotInstalled =
    "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\n\nThe specified service does not exist as an "
    "installed service.\n";

// Counts the sleeps that start on the fake clock, so a test moves time once per sleep.
class SteppedClock final : public platform::Clock {
 public:
  std::chrono::system_clock::time_point wall_now() override { return fake.wall_now(); }
  std::chrono::milliseconds tick_count() override { return fake.tick_count(); }
  platform::Ticks interrupt_time() override { return fake.interrupt_time(); }
  // The count goes up before the fake sleep begins, so `run` sees a sleep as soon as it is asked
  // for, even before it blocks.
  void sleep_for(std::chrono::milliseconds period) override {
    ++sleeps;
    fake.sleep_for(period);
  }
  bool wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                std::chrono::milliseconds period, const std::function<bool()>& ready) override {
    return fake.wait_for(lock, cv, period, ready);
  }

  // Runs WORK on a thread of its own and moves time by each sleep's STEP until WORK returns; gives the time
  // that passed.
  std::chrono::milliseconds run(const std::function<void()>& work, std::chrono::milliseconds step) {
    // The elapsed time is measured from the fake clock's tick count at entry, so repeated runs on
    // one clock each report only their own span.
    const std::chrono::milliseconds start = fake.tick_count();
    // Counted before WORK starts: on a loaded machine its first sleep may come before the loop does.
    const int before = sleeps;
    // The work runs on another thread because its sleeps block until this thread advances the fake
    // clock.
    auto done = std::async(std::launch::async, work);
    // The n-th pass waits for the n-th sleep since entry, so each sleep gets exactly one step of
    // time.
    for (int n = before + 1;; ++n) {
      // Both conditions are needed: the sleep has been counted and some thread is actually parked
      // on the fake clock. Then the advance lands on a sleep that is already waiting.
      while (!(sleeps >= n && fake.waiters() > 0)) {
        // The future is polled every real millisecond. Work that finishes without sleeping returns
        // at once with zero elapsed time.
        if (done.wait_for(1ms) == std::future_status::ready) return fake.tick_count() - start;
      }
      fake.advance(step);
    }
  }

  // Tests also drive the fake clock directly for waits that do not go through `run`.
  testing::FakeClock fake;
  // The counter is atomic because the work thread raises it while the test thread reads it and
  // sometimes resets it.
  std::atomic<int> sleeps{0};
};

class LauncherTest : public ::testing::Test {
 protected:
  Lines lines() const { return console.lines(); }
  // Each step equals the launcher's probe pause, so one advance releases exactly one pause between
  // pipe probes.
  std::chrono::milliseconds run(const std::function<void()>& work) {
    return clock.run(work, launcher.settings.pipe_probe_pause);
  }

  ScriptedLauncherSystem system;
  SteppedClock clock;
  RecordingConsole console;
  // The launcher is declared after the system, clock and console it is built from, so those are
  // constructed before it.
  ServiceLauncher launcher{system, clock, console};
  // No session is active unless a test sets this flag, which decides whether the watchdog revives
  // the service.
  std::atomic<bool> session_active{false};
};

// The order of the word list decides, not the position in the text. `RUNNING` is looked for first,
// so "STOPPED but RUNNING" is Running. `STOP_PENDING` comes before `STOPPED`, so "STOP_PENDING
// then STOPPED" is StopPending.
TEST(ServiceStateTest, TheFirstWordFoundDecides) {
  struct Case {
    int exit_code;
    std::string_view output;
    ServiceState state;
  };
  // A state word wins over the exit code (exit 1 with STOPPED is Stopped). With no word, exit 0
  // gives Stopped and any other exit gives QueryFailed. Matching is case-sensitive.
  const Case cases[] = {
      {0, "STATE : 4  RUNNING", ServiceState::Running},
      {0, "STATE : 2  START_PENDING", ServiceState::Running},
      {0, "STATE : 3  STOP_PENDING", ServiceState::StopPending},
      {0, "STATE : 1  STOPPED", ServiceState::Stopped},
      {1, "STATE : 1  STOPPED", ServiceState::Stopped},
      {0, "STOPPED but RUNNING", ServiceState::Running},
      {0, "STOP_PENDING then STOPPED", ServiceState::StopPending},
      {0, "", ServiceState::Stopped},
      {36, "OpenService FAILED 1060", ServiceState::QueryFailed},
      {5, "running", ServiceState::QueryFailed},  // the words are upper-case
  };
  for (const auto& c : cases) EXPECT_EQ(classify_sc_query(c.exit_code, c.output), c.state) << c.output;
}

TEST_F(LauncherTest, QueryPrintsTheTrimmedOutputDecodedWithReplacement) {
  // The four answers are consumed in order, one per query below. The error answer stands for
  // sc.exe failing to start at all.
  system.sc_answers = {sc_ran(0, std::string(kRunningOutput)), sc_ran(0, "  STATE \xff STOPPED\n"),
                       make_error("No such file or directory (os error 2)"),
                       sc_ran(36, std::string(kNotInstalled))};
  EXPECT_EQ(query_service_state(launcher), ServiceState::Running);
  EXPECT_EQ(query_service_state(launcher), ServiceState::Stopped);
  // A failed launch gives QueryFailed and writes neither to the console nor to the log.
  EXPECT_EQ(query_service_state(launcher), ServiceState::QueryFailed);
  // Exit 36 without a state word is QueryFailed, so its text goes to the log file instead of the
  // console.
  EXPECT_EQ(query_service_state(launcher), ServiceState::QueryFailed);
  EXPECT_EQ(lines(),
            (Lines{"out: [LAUNCHER] sc query output: SERVICE_NAME: VantoroService \r\n        TYPE     "
                   "          : 10  WIN32_OWN_PROCESS  \r\n        STATE              : 4  RUNNING",
                   "out: [LAUNCHER] sc query output: STATE \xEF\xBF\xBD STOPPED"}));
  // A service the manager does not know is the standalone layout's normal case: its text stays out of the
  // terminal.
  EXPECT_EQ(system.logged(),
            Lines{"[LAUNCHER] sc query output: [SC] EnumQueryServicesStatus:OpenService FAILED 1060:\n\nThe "
                  "specified service does not exist as an installed service."});
  // The call is recorded before the answer is chosen, so even the failed launch shows up as a
  // query.
  EXPECT_EQ(system.calls(), Lines(4, "sc query VantoroService"));
}

TEST_F(LauncherTest, StartAndStopThroughSc) {
  // The second answer has text in both output and errors. Each is trimmed on its own and then
  // joined with a single space.
  system.sc_answers = {sc_ran(0, "START_PENDING"),
                       sc_ran(56, " [SC] StartService FAILED 1056: \n", " err \n"), make_error("kaputt")};
  // Starting never reports failure to the caller; the three outcomes only differ in the line
  // printed.
  start_service(launcher);
  start_service(launcher);
  start_service(launcher);
  EXPECT_EQ(lines(), (Lines{"out: [LAUNCHER] Service gestartet via SCM.",
                            "err: [LAUNCHER] sc start fehlgeschlagen: [SC] StartService FAILED 1056: err",
                            "err: [LAUNCHER] sc start Fehler: kaputt"}));

  struct Case {
    std::vector<ScriptedLauncherSystem::ScAnswer> answers;
    Status result;
  };
  // A nonzero stop exit still counts as success when the follow-up query finds the service
  // Stopped. If the query reports Running or fails, the error carries the trimmed stop output.
  const Case cases[] = {
      {{sc_ran(0, "STOP_PENDING")}, {}},
      // Failing, but the service is stopped already.
      {{sc_ran(62, "[SC] ControlService FAILED 1062:"), sc_ran(0, "STATE : 1  STOPPED")}, {}},
      {{sc_ran(5, " [SC] OpenService FAILED 5: \n"), sc_ran(0, "STATE : 4  RUNNING")},
       make_error("Dienst konnte nicht gestoppt werden: [SC] OpenService FAILED 5:")},
      {{sc_ran(5, "denied"), make_error("gone")}, make_error("Dienst konnte nicht gestoppt werden: denied")},
      {{make_error("kein sc")}, make_error("sc stop fehlgeschlagen: kein sc")},
  };
  for (const auto& c : cases) {
    // Assigning replaces any answers left over from the previous case, so each case sees only its
    // own script.
    system.sc_answers.assign(c.answers.begin(), c.answers.end());
    const Status stopped = stop_service(launcher);
    // Only success and, on failure, the message are compared.
    EXPECT_EQ(stopped.ok(), c.result.ok());
    if (!c.result.ok()) {
      EXPECT_EQ(stopped.message(), c.result.message());
    }
  }
}

// With the pipe open on the first probe, the launcher goes straight from the query to spawning the
// watchdog, and the clock is never slept on.
TEST_F(LauncherTest, RunningServiceWithItsPipeOpenNeedsNoWait) {
  system.sc_answers = {sc_ran(0, "STATE : 4  RUNNING")};
  system.pipe_opens = [](int) { return true; };
  ensure_service_running(launcher, session_active);
  EXPECT_EQ(lines(), (Lines{"out: [LAUNCHER] sc query output: STATE : 4  RUNNING",
                            "out: [LAUNCHER] Service laeuft bereits."}));
  EXPECT_EQ(system.calls(), (Lines{"sc query VantoroService", "probe", "spawn watchdog"}));
  EXPECT_EQ(clock.sleeps, 0);
}

TEST_F(LauncherTest, StartPendingOnlyWaitsForThePipe) {
  system.sc_answers = {sc_ran(0, "STATE : 2  START_PENDING")};
  // Probe 1 is the check after the query. Probes 2, 3 and 4 fall at 0, 500 and 1000 ms of the
  // wait, so the fourth opens after two pauses.
  system.pipe_opens = [](int probe) { return probe == 4; };
  const auto waited = run([&] { ensure_service_running(launcher, session_active); });
  EXPECT_EQ(waited, 1'000ms);  // probes at 0 and 500 ms failed (after the first check), the one at 1 s opened
  EXPECT_EQ(lines(), (Lines{"out: [LAUNCHER] sc query output: STATE : 2  START_PENDING",
                            "out: [LAUNCHER] Service laeuft bereits.",
                            "out: [LAUNCHER] Service laeuft aber Pipe noch nicht bereit. Warte...",
                            "out: [LAUNCHER] Service-Pipe verfuegbar."}));
  EXPECT_EQ(system.calls(),
            (Lines{"sc query VantoroService", "probe", "probe", "probe", "probe", "spawn watchdog"}));
}

// STOP_PENDING is treated like STOPPED here: an `sc start` follows, and the wait runs out because
// the pipe never opens.
TEST_F(LauncherTest, StoppedServiceIsStartedAndThePipeWaitEndsAtFifteenSeconds) {
  // The probe count is never reset, so the check after the loop sums both waits: 2 × 30 = 60, with
  // no probe outside the wait.
  for (std::string_view state : {"STATE : 1  STOPPED", "STATE : 3  STOP_PENDING"}) {
    // The second answer, empty with exit 0, is what the `sc start` gets, so the start is reported
    // as done.
    system.sc_answers = {sc_ran(0, std::string(state)), sc_ran(0, "")};
    console.clear();
    const auto waited = run([&] { ensure_service_running(launcher, session_active); });
    // Thirty pauses between the wait's probes make the full 15 s before the timeout line.
    EXPECT_EQ(waited, 15'000ms) << state;
    const Lines seen = lines();
    // Four lines come out: the query output, the stopped notice, the start and the timeout.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], "out: [LAUNCHER] Service gestoppt. Starte via SCM...");
    EXPECT_EQ(seen[2], "out: [LAUNCHER] Service gestartet via SCM.");
    EXPECT_EQ(seen[3], "err: [LAUNCHER] Timeout: Service-Pipe nicht verfuegbar nach 15s.");
  }
  // 30 probes per wait: at 0, 0.5, ..., 14.5 s.
  EXPECT_EQ(system.probes, 60);
}

TEST_F(LauncherTest, InstalledButNotAnsweringWaitsForTheServiceManager) {
  // The query cannot run at all, so the registration check with `queryex` decides. Its exit 0
  // means installed, and the launcher waits without an `sc start`.
  system.sc_answers = {make_error("sc.exe fehlt"), sc_ran(0, "SERVICE_NAME: VantoroService")};
  // The wait's first probe fails and the second opens, one pause in.
  system.pipe_opens = [](int probe) { return probe == 2; };
  run([&] { ensure_service_running(launcher, session_active); });
  EXPECT_EQ(lines(), (Lines{"out: [LAUNCHER] Service scheint installiert. Warte auf SCM auto-recovery...",
                            "out: [LAUNCHER] Service-Pipe verfuegbar."}));
  EXPECT_EQ(system.calls(), (Lines{"sc query VantoroService", "sc queryex VantoroService type= service",
                                   "probe", "probe", "spawn watchdog"}));
}

// The program next to the app's executable is preferred over the one in `resources`. With neither
// present, no elevated start and no probe happen, yet the watchdog is still spawned.
TEST_F(LauncherTest, NotInstalledStartsTheProgramBesideInResourcesOrNowhere) {
  struct Case {
    std::vector<std::string> files;
    std::string executable;
    Lines calls;
    Lines lines;
  };
  const std::string beside = R"(C:\Program Files\Vantoro\vantoro-service.exe)";
  const std::string in_resources = R"(C:\Program Files\Vantoro\resources\vantoro-service.exe)";
  const std::string query = "sc query VantoroService";
  const std::string queryex = "sc queryex VantoroService type= service";
  // Each case is keyed by how many files exist, which labels failures in the expectations below.
  const Case cases[] = {
      {{beside, in_resources},
       R"(C:\Program Files\Vantoro\vantoro.exe)",
       {query, queryex, "runas " + beside + " --standalone", "probe", "spawn watchdog"},
       {"out: [LAUNCHER] Service nicht installiert. Fallback: standalone Modus...",
        "out: [LAUNCHER] Starte Service elevated (standalone): " + beside,
        "out: [LAUNCHER] Standalone-Service gestartet (UAC akzeptiert).",
        "out: [LAUNCHER] Service-Pipe verfuegbar."}},
      {{in_resources},
       R"(C:\Program Files\Vantoro\vantoro.exe)",
       {query, queryex, "runas " + in_resources + " --standalone", "probe", "spawn watchdog"},
       {"out: [LAUNCHER] Service nicht installiert. Fallback: standalone Modus...",
        "out: [LAUNCHER] Starte Service elevated (standalone): " + in_resources,
        "out: [LAUNCHER] Standalone-Service gestartet (UAC akzeptiert).",
        "out: [LAUNCHER] Service-Pipe verfuegbar."}},
      {{},
       R"(C:\Program Files\Vantoro\vantoro.exe)",
       {query, queryex, "spawn watchdog"},
       {"out: [LAUNCHER] Service nicht installiert. Fallback: standalone Modus...",
        "err: [LAUNCHER] vantoro-service.exe nicht gefunden."}},
      // Without its own path the program starts nothing and says nothing more.
      {{beside},
       "",
       {query, queryex, "spawn watchdog"},
       {"out: [LAUNCHER] Service nicht installiert. Fallback: standalone Modus..."}},
  };
  for (const auto& c : cases) {
    // Each case gets its own system and console; only the clock and the session flag are shared.
    // No `run` is needed because the pipe opens at the first probe.
    ScriptedLauncherSystem fresh;
    fresh.files = c.files;
    fresh.executable = c.executable;
    fresh.pipe_opens = [](int) { return true; };
    // Both the plain query and the `queryex` registration check get the not-installed answer.
    fresh.sc_answers = {sc_ran(36, std::string(kNotInstalled)), sc_ran(36, std::string(kNotInstalled))};
    RecordingConsole out;
    ServiceLauncher own{fresh, clock, out};
    ensure_service_running(own, session_active);
    EXPECT_EQ(fresh.calls(), c.calls) << c.files.size();
    EXPECT_EQ(out.lines(), c.lines) << c.files.size();
    // Only the plain query's failure is logged; the registration check writes nothing.
    ASSERT_EQ(fresh.logged().size(), 1u);
    EXPECT_TRUE(
        fresh.logged().front().starts_with("[LAUNCHER] sc query output: [SC] EnumQueryServicesStatus"));
  }
}

TEST_F(LauncherTest, DeclinedElevationWritesItsCodeAndDoesNotWait) {
  // Code 5 counts as a declined elevation, while the default scripted result counts as accepted in
  // the tests above.
  system.elevated_result = 5;
  start_service_elevated(launcher, R"(C:\x\vantoro-service.exe)");
  EXPECT_EQ(lines(),
            (Lines{"out: [LAUNCHER] Starte Service elevated (standalone): C:\\x\\vantoro-service.exe",
                   "err: [LAUNCHER] ShellExecuteW fehlgeschlagen (code: 5)"}));
  // After a declined start no pipe probe follows.
  EXPECT_EQ(system.probes, 0);
}

TEST_F(LauncherTest, NoWatchdogThreadEndsTheProcessWithCode101) {
  system.sc_answers = {sc_ran(0, "RUNNING")};
  system.pipe_opens = [](int) { return true; };
  system.spawn_succeeds = false;
  // The death test runs the call in a child process. It expects exit code 101 and the message on
  // stderr.
  EXPECT_EXIT(ensure_service_running(launcher, session_active), ::testing::ExitedWithCode(101),
              "failed to spawn thread");
}

// `wait_for_service_pipe` probes once first and only acts when that probe fails.
TEST_F(LauncherTest, WaitForServicePipe) {
  // Open at once: nothing else happens.
  system.pipe_opens = [](int) { return true; };
  EXPECT_TRUE(wait_for_service_pipe(launcher));
  EXPECT_EQ(system.calls(), Lines{"probe"});
  EXPECT_TRUE(lines().empty());

  // Stopped: started, waited for, and the answer is one more probe.
  ScriptedLauncherSystem stopped;
  stopped.sc_answers = {sc_ran(0, "STOPPED"), sc_ran(0, "")};
  // Probe 1 fails, the start follows, probe 2 fails and probe 3 opens. Probe 4 then gives the
  // answer returned.
  stopped.pipe_opens = [](int probe) { return probe >= 3; };
  ServiceLauncher for_stopped{stopped, clock, console};
  bool answered = false;
  // The stopped case sleeps, so it runs under the stepping clock; the first case needed no sleep.
  run([&] { answered = wait_for_service_pipe(for_stopped); });
  EXPECT_TRUE(answered);
  EXPECT_EQ(stopped.calls(), (Lines{"probe", "sc query VantoroService", "sc start VantoroService", "probe",
                                    "probe", "probe"}));

  // Running but silent: no start, the wait times out, and the last probe answers.
  ScriptedLauncherSystem silent;
  silent.sc_answers = {sc_ran(0, "RUNNING")};
  ServiceLauncher for_silent{silent, clock, console};
  run([&] { answered = wait_for_service_pipe(for_silent); });
  EXPECT_FALSE(answered);
  const Lines calls = silent.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "sc start VantoroService"), 0);
  // The count is the first check, the probe made after finding the service running, the 30 of the
  // timed-out wait, and the final answer probe.
  EXPECT_EQ(silent.probes, 1 + 1 + 30 + 1);

  // Not registered (the standalone layout): the program is started standalone again, never through sc start,
  // which could only fail with 1060; without the program nothing is waited for.
  for (const bool program_there : {true, false}) {
    // A fresh system per pass keeps the probe numbering starting at 1. Console and clock are
    // shared and reset by hand.
    ScriptedLauncherSystem standalone;
    standalone.sc_answers = {sc_ran(36, std::string(kNotInstalled)), sc_ran(36, std::string(kNotInstalled))};
    if (program_there) standalone.files = {R"(C:\Program Files\Vantoro\vantoro-service.exe)"};
    standalone.pipe_opens = [](int probe) { return probe >= 3; };
    ServiceLauncher for_standalone{standalone, clock, console};
    console.clear();
    // Reset so that a pass with no program can prove it slept zero times.
    clock.sleeps = 0;
    run([&] { answered = wait_for_service_pipe(for_standalone); });
    // The answer follows whether the standalone program could be found and started.
    EXPECT_EQ(answered, program_there);
    const Lines tried = standalone.calls();
    EXPECT_EQ(std::count(tried.begin(), tried.end(), "sc start VantoroService"), 0);
    if (program_there) {
      EXPECT_EQ(tried, (Lines{"probe", "sc query VantoroService", "sc queryex VantoroService type= service",
                              R"(runas C:\Program Files\Vantoro\vantoro-service.exe --standalone)", "probe",
                              "probe", "probe"}));
    } else {
      EXPECT_EQ(lines().back(), "err: [LAUNCHER] vantoro-service.exe nicht gefunden.");
      EXPECT_EQ(clock.sleeps, 0);
    }
  }
}

// The fixture's system is kept through every step, so probe numbers and recorded calls accumulate
// across the scenarios below.
TEST_F(LauncherTest, TheWatchdogRevivesOnlyDuringASession) {
  // The pipe answers: nothing to do.
  system.pipe_opens = [](int) { return true; };
  watchdog_check(launcher, session_active);
  EXPECT_TRUE(lines().empty());

  // Closed without a session: one line per check, nothing started.
  system.pipe_opens = nullptr;
  // With `pipe_opens` unset every probe fails, and without a session each check stops after its
  // one line.
  watchdog_check(launcher, session_active);
  watchdog_check(launcher, session_active);
  EXPECT_EQ(lines(),
            Lines(2,
                  "out: [WATCHDOG] Service nicht erreichbar (keine aktive Session) — kein verdecktes "
                  "Wiederbeleben."));
  // The first check above made one probe, and each of these two made one more.
  EXPECT_EQ(system.calls(), (Lines{"probe", "probe", "probe"}));

  // During a session: sc start unless it runs, then the wait.
  session_active = true;
  console.clear();
  system.sc_answers = {sc_ran(0, "STOPPED"), sc_ran(0, "")};
  // Probes 4 and 5 are the watchdog's two checks. Then the query finds STOPPED and a start is
  // issued; wait probe 6 fails and 7 opens.
  system.pipe_opens = [](int probe) { return probe >= 7; };
  run([&] { watchdog_check(launcher, session_active); });
  EXPECT_EQ(lines(), (Lines{"out: [WATCHDOG] Service waehrend aktiver Session nicht erreichbar — heile...",
                            "out: [LAUNCHER] sc query output: STOPPED",
                            "out: [LAUNCHER] Service gestoppt. Starte via SCM...",
                            "out: [LAUNCHER] Service gestartet via SCM.",
                            "out: [LAUNCHER] Service-Pipe verfuegbar."}));

  // It came back between the two probes.
  console.clear();
  // Probe 8 fails and the second check, probe 9, opens, so the watchdog stops after its healing
  // line.
  system.pipe_opens = [](int probe) { return probe == 9; };
  watchdog_check(launcher, session_active);
  EXPECT_EQ(lines(), Lines{"out: [WATCHDOG] Service waehrend aktiver Session nicht erreichbar — heile..."});

  // Running but silent: no sc start, only the wait.
  console.clear();
  // START_PENDING classifies as Running, so this heal issues no `sc start`; probes 10 and 11 fail
  // and 12 opens.
  system.sc_answers = {sc_ran(0, "START_PENDING")};
  system.pipe_opens = [](int probe) { return probe == 12; };
  run([&] { watchdog_check(launcher, session_active); });
  Lines calls = system.calls();
  // The one `sc start` counted is the earlier stopped case's, since the recorded calls are never
  // cleared.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "sc start VantoroService"), 1);

  // Not registered, as the launcher found it at start: the program beside the app is started standalone
  // again.
  console.clear();
  const std::string beside = R"(C:\Program Files\Vantoro\vantoro-service.exe)";
  system.files = {beside};
  // One answer is for the query and one for the registration check; the elevated start then uses
  // the file beside the executable.
  system.sc_answers = {sc_ran(36, std::string(kNotInstalled)), sc_ran(36, std::string(kNotInstalled))};
  // Probes 13 and 14 are the watchdog's; probe 15 is the first after the standalone start.
  system.pipe_opens = [](int probe) { return probe == 15; };
  run([&] { watchdog_check(launcher, session_active); });
  EXPECT_EQ(lines(), (Lines{"out: [WATCHDOG] Service waehrend aktiver Session nicht erreichbar — heile...",
                            "out: [LAUNCHER] Service nicht installiert. Fallback: standalone Modus...",
                            "out: [LAUNCHER] Starte Service elevated (standalone): " + beside,
                            "out: [LAUNCHER] Standalone-Service gestartet (UAC akzeptiert).",
                            "out: [LAUNCHER] Service-Pipe verfuegbar."}));
  calls = system.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "sc start VantoroService"), 1);
}

// The watchdog sleeps before its first check. Each check therefore needs a full period of fake
// time.
TEST_F(LauncherTest, TheWatchdogChecksEveryThirtySeconds) {
  std::atomic<bool> stop{false};
  // Only the fake clock is used here, so the watchdog's sleeps are released by hand instead of
  // through `run`.
  std::thread watchdog([&] { run_service_watchdog(launcher, session_active, &stop); });
  for (int check = 1; check <= 3; ++check) {
    // Advancing before the sleep is waiting would not count toward it.
    ASSERT_TRUE(clock.fake.wait_for_waiters(1));
    EXPECT_EQ(system.probes, check - 1);
    // One millisecond short of the period releases nothing, so the probe count stays the same.
    clock.fake.advance(29'999ms);
    EXPECT_EQ(system.probes, check - 1);
    clock.fake.advance(1ms);
    // The probe happens on the watchdog thread after the wake-up, so it is awaited. The next sleep
    // must be waiting before the following advance.
    ASSERT_TRUE(testing::eventually([&] { return system.probes == check && clock.fake.waiters() == 1; }));
  }
  // The stop flag is read only after a sleep ends, so the last sleep must be released to let the
  // thread see it.
  stop = true;
  clock.fake.advance(30'000ms);
  watchdog.join();
  // Each of the three checks found the pipe closed with no session, so each left one line.
  EXPECT_EQ(lines().size(), 3u);
}

}  // namespace
}  // namespace vantoro::desktop::launcher
