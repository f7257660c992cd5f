#include "service/session/timer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "testing/fake_clock.h"
#include "testing/log_capture.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using vantoro::testing::logged;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

struct Lapse {
  UiState ui;
  std::optional<time::Instant> since;
  bool gap;
  bool operator==(const Lapse&) const = default;
};

// The ledger and the processes as a test sets them; every call is recorded.
class FakeTimerSystem final : public TimerSystem, public DesktopApp {
 public:
  platform::Clock& clock() override { return clock_; }
  time::Instant clock_now() override {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(clock_.wall_now());
  }

  bool lesson_current() override { return lesson; }
  void ledger_tick() override {
    ++ticks;
    if (lesson_ends_at_tick) lesson = false;
  }
  std::optional<LessonOccurrence> take_pending_lesson() override {
    return std::exchange(pending, std::nullopt);
  }
  void wake_lesson_poll() override { ++poll_wakes; }
  void report_emergency_stop() override { ++emergency_reports; }
  void report_protection_lapse(UiState ui, std::optional<time::Instant> since, bool gap) override {
    lapses.push_back({ui, since, gap});
  }

  std::set<std::string> running_exe_set() override {
    ++snapshots;
    return running;
  }
  DesktopApp& desktop_app() override { return *this; }
  std::vector<std::uint32_t> running_pids() override {
    ++snapshots;
    return ui_pids;
  }
  bool runs(std::uint32_t pid) override {
    ++single_looks;
    return std::find(ui_pids.begin(), ui_pids.end(), pid) != ui_pids.end();
  }
  void end(std::uint32_t pid, std::uint32_t exit_code, std::chrono::milliseconds wait) override {
    EXPECT_EQ(exit_code, 1u);
    EXPECT_EQ(wait, 5000ms);
    ended.push_back(pid);
    std::erase(ui_pids, pid);
  }
  UiLaunch launch(bool with_autostart) override {
    EXPECT_FALSE(with_autostart);
    launches.push_back(clock_.interrupt_time());
    if (launch_results.empty()) return UiLaunch::Failed;
    const UiLaunch result = launch_results.front();
    launch_results.pop_front();
    return result;
  }

  testing::FakeClock clock_;
  bool lesson = false;
  bool lesson_ends_at_tick = false;
  std::optional<LessonOccurrence> pending;
  std::vector<std::uint32_t> ui_pids;
  std::set<std::string> running;
  std::deque<UiLaunch> launch_results;

  int ticks = 0;
  int poll_wakes = 0;
  int emergency_reports = 0;
  int snapshots = 0;
  int single_looks = 0;
  std::vector<Lapse> lapses;
  std::vector<std::uint32_t> ended;
  std::vector<platform::Ticks> launches;
};

class TimerThreadTest : public ::testing::Test {
 protected:
  TimerThreadTest() : session_(create_session_state(system_.clock_.interrupt_time())) {}

  // Runs COUNT cycles, each after its sleep on the fake clock.
  void cycles(int count) {
    for (int i = 0; i < count; ++i) {
      system_.clock_.advance(500ms);
      timer_.run_cycle();
    }
  }
  std::string logged_cycles(int count) {
    return logged([&] { cycles(count); });
  }
  // Cycles until the next one whose number is divisible by four has run.
  void to_next_watch() {
    do {
      cycles(1);
    } while (timer_.cycles() % 4 != 0);
  }

  void start_session(std::uint32_t seconds) {
    ASSERT_TRUE(begin_session(*session_, {.plan = {.mode = "blocklist",
                                                   .app_list = {"steam.exe"},
                                                   .web_mode = "blocklist",
                                                   .web_domains = {"youtube.com"}},
                                          .timer_seconds = seconds}));
  }
  SessionState state() { return *lock_session_state(*session_); }
  platform::Ticks now_ticks() { return system_.clock_.interrupt_time(); }
  void heartbeat() { lock_session_state(*session_)->ui_heartbeat = now_ticks(); }

  vantoro::testing::TempRoot root_;
  FakeTimerSystem system_;
  std::shared_ptr<SharedSessionState> session_;
  std::pair<StopSender, StopReceiver> stop_ = make_stop_signal();
  TimerThread timer_{TimerSettings{}, system_, *session_, stop_.second};
};

TEST_F(TimerThreadTest, CountdownTakesOneSecondEveryTwoCyclesAndEndsTheSession) {
  start_session(1500);
  ASSERT_TRUE(platform::path_exists(kSessionFile));
  ASSERT_TRUE(platform::path_exists(kSessionWasActiveFlag));
  EXPECT_THAT(logged_cycles(2999), Not(HasSubstr("Server-Timer")));
  EXPECT_TRUE(state().active);
  EXPECT_EQ(state().timer_remaining, 1u);

  lock_session_state(*session_)->gated_browsers = {"chrome.exe"};
  EXPECT_EQ(logged_cycles(1), "[SERVICE][INFO] Server-Timer abgelaufen! Session wird automatisch beendet.\n");
  const SessionState ended = state();
  EXPECT_FALSE(ended.active);
  EXPECT_FALSE(ended.persisted.website_blocking_active);
  EXPECT_TRUE(ended.persisted.web_domains.empty());
  EXPECT_TRUE(ended.gated_browsers.empty());
  EXPECT_EQ(ended.persisted.ends_at_unix, 0u);
  EXPECT_EQ(ended.persisted.mode, "blocklist");
  EXPECT_FALSE(platform::path_exists(kSessionFile));
  EXPECT_FALSE(platform::path_exists(kSessionWasActiveFlag));
  // The ledger hears nothing of a countdown's end.
  EXPECT_EQ(system_.emergency_reports, 0);
}

TEST_F(TimerThreadTest, ASessionWithoutTimeLeftIsNeverEndedByTheCountdown) {
  start_session(0);
  cycles(200);
  EXPECT_TRUE(state().active);
  EXPECT_TRUE(platform::path_exists(kSessionFile));
}

TEST_F(TimerThreadTest, EmergencyMarkerEndsTheSessionAndIsRemoved) {
  start_session(600);
  ASSERT_TRUE(platform::write_file(kEmergencyStopMarker, ""));
  system_.ui_pids = {7};
  const std::string log = logged_cycles(1);
  EXPECT_EQ(log, "[SERVICE][INFO] Notfall-Stopp erkannt! Session wird beendet.\n");
  EXPECT_FALSE(state().active);
  EXPECT_FALSE(platform::path_exists(kEmergencyStopMarker));
  EXPECT_FALSE(platform::path_exists(kSessionFile));
  EXPECT_FALSE(platform::path_exists(kSessionWasActiveFlag));
  EXPECT_EQ(system_.emergency_reports, 1);
  EXPECT_EQ(timer_.cycles(), 1u);

  // Without a session the marker still counts: logged, removed, reported. An empty folder goes
  // too; the cycle it ends takes no look at the desktop application.
  cycles(2);
  ASSERT_TRUE(platform::create_directories(kEmergencyStopMarker));
  system_.lesson = true;
  EXPECT_THAT(logged_cycles(1), HasSubstr("Notfall-Stopp erkannt!"));
  EXPECT_EQ(timer_.cycles(), 4u);
  EXPECT_FALSE(platform::path_exists(kEmergencyStopMarker));
  EXPECT_EQ(system_.emergency_reports, 2);
  EXPECT_EQ(system_.snapshots, 0);
  EXPECT_TRUE(system_.lapses.empty());

  // A folder with content cannot go: it keeps sessions stopped, with one line and one report.
  ASSERT_TRUE(platform::create_directories(kEmergencyStopMarker));
  ASSERT_TRUE(platform::write_file(std::string(kEmergencyStopMarker) + R"(\note.txt)", ""));
  EXPECT_EQ(count_of(logged_cycles(3), "Notfall-Stopp erkannt!"), 1u);
  EXPECT_EQ(system_.emergency_reports, 3);
  start_session(600);
  cycles(1);
  EXPECT_FALSE(state().active);
  EXPECT_EQ(system_.emergency_reports, 3);
  // Once it is gone, a new marker counts again.
  ASSERT_TRUE(platform::remove_tree(kEmergencyStopMarker));
  cycles(1);
  ASSERT_TRUE(platform::write_file(kEmergencyStopMarker, ""));
  EXPECT_EQ(count_of(logged_cycles(1), "Notfall-Stopp erkannt!"), 1u);
  EXPECT_EQ(system_.emergency_reports, 4);
}

// Anyone may make the marker; only one of root (or the service's own user) ends sessions. The owner given
// away with chown stands for a student's marker.
TEST_F(TimerThreadTest, AMarkerOfAnotherUserIsLeftAndLoggedOncePerAppearance) {
  constexpr uid_t kStudent = 4242;
  const std::string marker = platform::host_path(kEmergencyStopMarker).value();
  const std::string ignored =
      "[SERVICE][INFO] Notfall-Stopp ignoriert: Die Markierung gehört weder dem System noch den "
      "Administratoren (Besitzer 4242).\n";
  start_session(600);
  ASSERT_TRUE(platform::create_directories(kEmergencyStopMarker));
  ASSERT_EQ(::lchown(marker.c_str(), kStudent, kStudent), 0);
  EXPECT_EQ(logged_cycles(3), ignored);
  EXPECT_TRUE(state().active);
  EXPECT_TRUE(platform::path_exists(kEmergencyStopMarker));
  EXPECT_EQ(system_.emergency_reports, 0);

  // Gone and made again: logged again. A student's link to a root-owned file is the student's marker.
  ASSERT_TRUE(platform::remove_tree(kEmergencyStopMarker));
  cycles(1);
  const std::string target = root_.path() + "/root-owned";
  ASSERT_TRUE(platform::write_file(platform::windows_path_of(target), ""));
  ASSERT_EQ(::symlink(target.c_str(), marker.c_str()), 0);
  ASSERT_EQ(::lchown(marker.c_str(), kStudent, kStudent), 0);
  EXPECT_EQ(logged_cycles(2), ignored);
  EXPECT_TRUE(state().active);

  // Given to root, it counts.
  ASSERT_EQ(::lchown(marker.c_str(), 0, 0), 0);
  EXPECT_THAT(logged_cycles(1), HasSubstr("Notfall-Stopp erkannt!"));
  EXPECT_FALSE(state().active);
  EXPECT_EQ(system_.emergency_reports, 1);
}

TEST_F(TimerThreadTest, WithoutSessionOrLessonNoProcessIsLookedAt) {
  cycles(40);
  EXPECT_EQ(system_.snapshots, 0);
  EXPECT_EQ(system_.ticks, 40);
  EXPECT_TRUE(system_.launches.empty());
}

TEST_F(TimerThreadTest, AHungDesktopAppIsEndedAfterAMinuteOfSilenceAndStartedAgain) {
  start_session(3600);
  heartbeat();
  system_.ui_pids = {41, 42};
  // A freshly seen process is left alone for 60 s, even though its heartbeat has gone quiet.
  cycles(4);
  ASSERT_TRUE(state().ui_process);
  EXPECT_EQ(state().ui_process->pid, 41u);
  const platform::Ticks first_seen = state().ui_process->first_seen;
  cycles(4 * 29);  // 58 s later
  EXPECT_TRUE(system_.ended.empty());
  EXPECT_EQ(state().ui_process->first_seen, first_seen);

  // Heartbeats keep it alive however long the process is known.
  heartbeat();
  cycles(8);
  EXPECT_TRUE(system_.ended.empty());

  // The heartbeat is now 4 s old and the process known for 62 s: 56 s more of silence.
  cycles(4 * 27);
  EXPECT_TRUE(system_.ended.empty());
  std::string log = logged_cycles(4);
  EXPECT_THAT(system_.ended, ElementsAre(41u, 42u));
  EXPECT_THAT(log, HasSubstr("[SERVICE][INFO] UI meldet sich nicht mehr. Beende sie.\n"));
  // Relaunched at once, whatever the back-off.
  EXPECT_EQ(system_.launches.size(), 1u);
}

TEST_F(TimerThreadTest, ARunningDesktopAppIsLookedAtAloneAndTheProcessListReadOnlyWhenItIsGone) {
  start_session(3600);
  heartbeat();
  system_.ui_pids = {41};
  to_next_watch();
  EXPECT_EQ(system_.snapshots, 1);  // nothing known yet
  for (int i = 0; i < 10; ++i) {
    heartbeat();
    to_next_watch();
  }
  EXPECT_EQ(system_.snapshots, 1);
  EXPECT_EQ(system_.single_looks, 10);
  EXPECT_EQ(state().ui_process->pid, 41u);

  // Replaced by another copy: the list is read again and the new one watched from then on.
  system_.ui_pids = {57};
  to_next_watch();
  EXPECT_EQ(system_.snapshots, 2);
  EXPECT_EQ(state().ui_process->pid, 57u);
  to_next_watch();
  EXPECT_EQ(system_.snapshots, 2);
}

TEST_F(TimerThreadTest, AGoneDesktopAppIsRelaunchedWithGrowingBackOff) {
  start_session(3600);
  heartbeat();
  // Its heartbeat must be more than 12 s old: nothing before that.
  cycles(24);  // 12 s
  EXPECT_TRUE(system_.launches.empty());
  EXPECT_EQ(state().ui_process, std::nullopt);
  to_next_watch();  // 14 s
  ASSERT_EQ(system_.launches.size(), 1u);

  // Each failure waits longer: 5 s, 30 s, then 60 s, at the first watch after the wait.
  cycles(4 * 120);
  ASSERT_EQ(system_.launches.size(), 6u);
  std::vector<std::chrono::seconds> gaps;
  for (std::size_t i = 1; i < system_.launches.size(); ++i)
    gaps.push_back(
        std::chrono::duration_cast<std::chrono::seconds>(system_.launches[i] - system_.launches[i - 1]));
  EXPECT_THAT(gaps, ElementsAre(6s, 30s, 60s, 60s, 60s));

  // A fresh heartbeat resets the back-off: the next launch, once it is stale again, waits 5 s.
  heartbeat();
  const std::size_t before = system_.launches.size();
  cycles(4 * 7);
  EXPECT_EQ(system_.launches.size(), before + 1);
  cycles(4 * 2);
  EXPECT_EQ(system_.launches.size(), before + 1);
  cycles(4);
  EXPECT_EQ(system_.launches.size(), before + 2);
}

TEST_F(TimerThreadTest, NobodySignedInPausesTheRelaunchWithOneLine) {
  start_session(3600);
  system_.clock_.advance(20s);
  system_.launch_results = std::deque<UiLaunch>(20, UiLaunch::NoUser);
  const std::string log = logged_cycles(4 * 25);  // 50 s
  EXPECT_EQ(count_of(log, "UI-Respawn pausiert: kein User angemeldet (warte auf Login)."), 1u);
  ASSERT_EQ(system_.launches.size(), 5u);
  for (std::size_t i = 1; i < system_.launches.size(); ++i)
    EXPECT_EQ(system_.launches[i] - system_.launches[i - 1], 10s);
  // A desktop application that runs again is left alone.
  system_.ui_pids = {9};
  heartbeat();
  cycles(40);
  EXPECT_EQ(system_.launches.size(), 5u);
}

TEST_F(TimerThreadTest, DuringALessonProtectionLapsesAreReported) {
  system_.lesson = true;
  system_.running = {"chrome.exe", "explorer.exe"};
  cycles(4);
  // Gone: no desktop application runs; an unprotected browser is a gap. No session runs, so
  // nothing is started.
  EXPECT_THAT(system_.lapses, ElementsAre(Lapse{UiState::Gone, std::nullopt, true}));
  EXPECT_TRUE(system_.launches.empty());

  system_.ui_pids = {5};
  system_.running = {"explorer.exe"};
  cycles(4);
  EXPECT_EQ(system_.lapses.back(), (Lapse{UiState::Responsive, std::nullopt, false}));

  // Silent and known for 60 s: unresponsive since the later of its first sighting and its last
  // heartbeat.
  const time::Instant seen = system_.clock_now();
  cycles(4 * 30);
  EXPECT_EQ(system_.lapses.back(), (Lapse{UiState::Unresponsive, seen, false}));
  EXPECT_TRUE(system_.ended.empty());
}

TEST_F(TimerThreadTest, LessonEndFinishesTheSession) {
  start_session(900);
  system_.lesson = true;
  cycles(3);
  EXPECT_TRUE(state().active);
  system_.lesson_ends_at_tick = true;
  EXPECT_THAT(logged_cycles(1), HasSubstr("[SERVICE][INFO] Lektion zu Ende.\n"));
  EXPECT_FALSE(state().active);
  EXPECT_FALSE(platform::path_exists(kSessionWasActiveFlag));
}

// Under a lesson the frozen session's countdown runs on: the lesson's end (here its own countdown's) brings
// it back with what is left, and one that runs out under the lesson is gone when the lesson ends.
TEST_F(TimerThreadTest, AFrozenSessionUnderALessonCountsDownAndComesBackAtTheLessonsCountdownEnd) {
  for (const std::uint32_t frozen : {10u, 3u}) {
    SCOPED_TRACE(frozen);
    ASSERT_TRUE(begin_session(*session_, {.plan = {.mode = "blocklist", .app_list = {"steam.exe"}},
                                          .lock_type = "frozen",
                                          .timer_seconds = frozen}));
    ASSERT_TRUE(
        begin_session(*session_, {.plan = {.mode = "allowlist"},
                                  .timer_seconds = 5,
                                  .lesson = records::LessonInfo{"class-1", {}, {}, json::Value(nullptr)}}));
    EXPECT_EQ(count_of(logged_cycles(8), "ist abgelaufen"), frozen < 5 ? 1u : 0u);
    const std::string log = logged_cycles(2);
    EXPECT_THAT(log, HasSubstr("Server-Timer abgelaufen!"));
    const SessionState after = state();
    EXPECT_EQ(after.active, frozen > 5);
    if (frozen > 5) {
      EXPECT_THAT(
          log,
          HasSubstr("Lektion vorbei: Die gesperrte Session gilt wieder bis zu ihrem Ende (Restzeit=5s)"));
      EXPECT_EQ(after.persisted.lock_type, "frozen");
      EXPECT_EQ(after.persisted.mode, "blocklist");
      EXPECT_EQ(after.timer_remaining, 5u);
      finish_session(*session_);
    }
  }
}

TEST_F(TimerThreadTest, APlannedLessonStartsWithItsRemainingTimeCapped) {
  auto profile = json::from_text<json::Value>(R"({"app_mode":"blocklist","name":"Mathe"})");
  ASSERT_TRUE(profile.ok());
  const time::Instant now = system_.clock_now();
  struct Case {
    std::chrono::seconds left;
    std::uint32_t timer;
    std::string logged;
  };
  const Case cases[] = {
      {5h, 14'400, "Lektion aus dem Plan: blocklist (18000s).\n"},
      {-1min, 0, "Lektion aus dem Plan: blocklist (0s).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    system_.pending =
        LessonOccurrence{"class-7", records::ScheduledLesson{"rule-1", "2026-09-01T00:00:00.000Z"}, *profile,
                         now, now + c.left + 500ms};
    EXPECT_THAT(logged_cycles(1), HasSubstr("[SERVICE][INFO] " + c.logged));
    const SessionState started = state();
    EXPECT_TRUE(started.active);
    EXPECT_EQ(started.persisted.mode, "blocklist");
    EXPECT_EQ(started.timer_remaining, c.timer);
    ASSERT_TRUE(started.persisted.lesson);
    EXPECT_EQ(started.persisted.lesson->class_id, "class-7");
    EXPECT_EQ(started.persisted.lesson->starts_at, "2026-09-01T00:00:00.000Z");
    EXPECT_FALSE(system_.pending);
  }
  EXPECT_EQ(system_.poll_wakes, 2);
}

TEST_F(TimerThreadTest, TheThreadEndsOnTheStopSignalAfterItsSleep) {
  std::thread thread([&] { timer_.run(); });
  const std::string log = logged([&] {
    stop_.first.send(true);
    ASSERT_TRUE(system_.clock_.wait_for_waiters(1));
    system_.clock_.advance(500ms);
    thread.join();
  });
  EXPECT_EQ(log, "[SERVICE][INFO] Timer-Thread beendet (shutdown).\n");
  EXPECT_EQ(timer_.cycles(), 0u);
}

}  // namespace
}  // namespace vantoro::service
