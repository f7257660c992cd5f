// The service's lesson status poll against the backend stand-in: the requests it sends for a planned and a
// live lesson, and what a reply, an error and the teacher's end do to the ledger, the logbook and the
// session.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "service/core/lesson_poll_system.h"
#include "service/lessons/accounts.h"
#include "service/presence/ledger.h"
#include "service/presence/ledger_fixture.h"
#include "shared/json/json.h"
#include "shared/time/text.h"
#include "testing/eventually.h"
#include "testing/fake_clock.h"
#include "testing/file_text.h"
#include "testing/log_capture.h"
#include "testing/seeded_standin.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using vantoro::testing::logged;

// Lena's class has a Monday lesson 08:00-08:45 in Zurich; the teacher has a second profile to switch to.
constexpr std::string_view kClass = R"({
  "students": [{"key": "lena", "email": "lena.meier@schule.example.ch", "first_name": "Lena", "last_name": "Meier"}],
  "teacher_profiles": [
    {"id": "mathe-fokus", "name": "Mathe", "app_mode": "allowlist", "app_exceptions": ["WinWord.exe"],
     "web_mode": "blocklist", "web_blocked": ["games.example"]},
    {"id": "pruefung", "name": "Prüfung", "app_mode": "blocklist", "app_exceptions": ["steam.exe"],
     "web_mode": "allowlist", "web_allowed": ["schule.example"]}],
  "classes": [{"key": "class", "name": "Mathe 3b", "color": "blue", "teacher": "Frau Keller"}],
  "class_memberships": [{"class_id": "class", "student_id": "lena"}],
  "class_schedules": [{"key": "rule", "class_id": "class", "profile_id": "mathe-fokus", "day": 1,
                       "start_time": "08:00", "end_time": "08:45", "timezone": "Europe/Zurich"}]
})";

// Monday 2 September 2030, 08:10 in Zurich: the planned lesson runs.
const auto kMonday0810 = std::chrono::sys_days(std::chrono::year{2030} / 9 / 2) + 6h + 10min;
// The planned start as UTC text: 08:00 in Zurich in summer time (UTC+2) is 06:00Z, written with
// milliseconds as the requests and the persisted lesson carry it.
constexpr std::string_view kLessonStart = "2030-09-02T06:00:00.000Z";

// value() is taken without a check, so the text must parse; a bad literal throws and fails the
// test.
time::Instant at(std::string_view text) { return time::parse_timestamp(text).value(); }

class LessonPollAgainstStandIn : public vantoro::testing::SeededStandInTest {
 protected:
  LessonPollAgainstStandIn() : SeededStandInTest(kClass) {}
  void SetUp() override {
    SeededStandInTest::SetUp();
    // A fatal failure while seeding leaves the ids unset, so the rest of the setup is skipped
    // rather than run on empty values.
    if (HasFatalFailure()) return;
    lena = id_of("lena");
    rule = id_of("rule");
    class_id = id_of("class");
    backend.config = BackendConfig{stand_in->url(), stand_in->publishable_key()};
    ledger = std::make_shared<Ledger>("7", AccountsState(clock, *registry), load_clock_reference("7", clock));
    ledger_open_logbook(*ledger, lena);
    auto sign_in = ledger_sign_in(ledger);
    // Sign-in output is captured so that a missing device token reports what sign-in logged.
    const std::string signed_in = logged([&] {
      sign_in_account(*sign_in, backend.config, {}, SignInRequest{lena, token_of("lena"), {}});
    });
    const auto token = device_token_for(*ledger, lena);
    ASSERT_TRUE(token.has_value()) << signed_in;
    device_token = *token;
    // The student signs in now (her token is only good for now); the lessons are in 2030.
    ASSERT_TRUE(stand_in
                    ->set_clock_offset(std::chrono::duration_cast<std::chrono::milliseconds>(
                        kMonday0810 - std::chrono::system_clock::now()))
                    .ok());
    // The poll under test waits on the fake clock and listens to the same stop receiver that
    // stop.first raises.
    poll = service_lesson_poll(ledger, backend, stop.second, clock);
  }

  // Joins the planned occurrence with the schedule's end, 08:45 local = 06:45Z, which a live
  // session can later replace.
  void join_planned_lesson() {
    ledger_switch_lesson(*ledger, lena, records::ScheduledLesson{rule, std::string(kLessonStart)},
                         at(kLessonStart), at("2030-09-02T06:45:00Z"));
  }

  // A live session of the class, as the teacher starts it; gives its id.
  std::string teacher_starts(std::string_view body) {
    auto started = stand_in->teacher("start-session", body);
    EXPECT_TRUE(started.ok()) << started.message();
    // A reply without session.id yields an empty id, so a failed start shows up as a mismatch
    // later rather than a crash.
    const json::Value* session = started.ok() ? started->find("session") : nullptr;
    const json::Value* id = session != nullptr ? session->find("id") : nullptr;
    return id != nullptr && id->as_string() != nullptr ? *id->as_string() : "";
  }

  // One check as the task runs it: the wait before the next one and the log lines it wrote.
  std::pair<std::chrono::milliseconds, std::string> check() {
    std::chrono::milliseconds wait{};
    // One check runs synchronously on this thread; check_lesson_status returns the wait the task
    // would take before the next check.
    std::string log = logged([&] { wait = check_lesson_status(*poll, *session, settings); });
    return {wait, log};
  }

  // The bodies of the requests of FUNCTION so far, as sent.
  std::vector<std::string> sent(std::string_view function) {
    std::vector<std::string> bodies;
    auto recorded = stand_in->requests(function);
    EXPECT_TRUE(recorded.ok()) << recorded.message();
    // A failed or non-array recording gives no bodies, so the size checks fail instead of the test
    // crashing.
    if (!recorded.ok() || recorded->as_array() == nullptr) return bodies;
    for (const json::Value& request : *recorded->as_array()) {
      const json::Value* body = request.find("body");
      bodies.push_back(body != nullptr && body->as_string() != nullptr ? *body->as_string() : "");
    }
    return bodies;
  }

  // Takes a copy under the session lock, so the asserts read a consistent snapshot.
  SessionState session_now() { return *lock_session_state(*session); }

  vantoro::testing::TempRoot root;
  // The fake clock starts at the lesson time, matching the backend's shifted clock, so both agree
  // the lesson runs.
  vantoro::testing::FakeClock clock{kMonday0810};
  std::unique_ptr<platform::Registry> registry = platform::memory_registry();
  BackendSettings backend;
  std::pair<StopSender, StopReceiver> stop = make_stop_signal();
  std::shared_ptr<Ledger> ledger;
  std::unique_ptr<LessonPollSystem> poll;
  std::shared_ptr<SharedSessionState> session = create_session_state(platform::Ticks(0));
  LessonPollSettings settings;
  std::string lena, rule, class_id, device_token;
};

TEST_F(LessonPollAgainstStandIn, APlannedLessonIsAskedForRenewedByTheTeachersChangeAndEndedByTheTeacher) {
  join_planned_lesson();

  // The occurrence as the weekly plan has it: its profile and the time left until 08:45.
  auto [wait, log] = check();
  // With default settings a check that got its answer waits the full 300s before the next one.
  EXPECT_EQ(wait, 300s);
  EXPECT_EQ(log, "");
  EXPECT_EQ(sent("get_device_lesson"),
            std::vector<std::string>{R"({"p_device_token":")" + device_token + R"(","p_schedule_id":")" +
                                     rule + R"(","p_scheduled_start_at":"2030-09-02T06:00:00.000Z"})"});
  SessionState state = session_now();
  ASSERT_TRUE(state.active);
  EXPECT_EQ(state.persisted.mode, "allowlist");
  // The app list comes back lower-cased: WinWord.exe in the profile becomes winword.exe.
  EXPECT_EQ(state.persisted.app_list, std::vector<std::string>{"winword.exe"});
  EXPECT_EQ(state.persisted.web_mode, "blocklist");
  EXPECT_EQ(state.persisted.web_domains, std::vector<std::string>{"games.example"});
  // From 08:10 to 08:45 is 35 minutes; the lower bound of 34 leaves room for real time passing
  // during the test.
  EXPECT_LE(state.timer_remaining, 35u * 60);
  EXPECT_GE(state.timer_remaining, 34u * 60);
  ASSERT_TRUE(state.persisted.lesson);
  EXPECT_EQ(state.persisted.lesson->class_id, class_id);
  EXPECT_EQ(state.persisted.lesson->starts_at, kLessonStart);
  // A planned lesson has no session id until the teacher runs a live session for it.
  EXPECT_EQ(state.persisted.lesson->session_id, std::nullopt);

  // The teacher runs the occurrence as a live session of an hour with another profile: the next check takes
  // its end and profile for the lesson the student is in.
  const std::string live =
      teacher_starts(R"({"class_id":")" + class_id +
                     R"(","profile_id":"pruefung","started_at":"2030-09-02T06:00:00.000Z",)" +
                     R"("duration_minutes":60,"schedule_id":")" + rule +
                     R"(","scheduled_start_at":"2030-09-02T06:00:00Z"})");
  // The live session names the same schedule occurrence, so the check keeps the lesson and takes
  // its end: 06:00Z plus 60 minutes = 07:00Z.
  std::tie(wait, log) = check();
  EXPECT_EQ(wait, 300s);
  EXPECT_EQ(log, "");
  EXPECT_EQ(sent("get_device_lesson").size(), 2u);
  const auto summary = ledger_current_summary(*ledger);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->ends_at, at("2030-09-02T07:00:00Z"));
  // The new end must also reach the lessons file, not only the in-memory ledger.
  EXPECT_NE(vantoro::testing::read_or_empty(kLessonsFile).find(R"("ends_at":"2030-09-02T07:00:00Z")"),
            std::string::npos);
  state = session_now();
  ASSERT_TRUE(state.active);
  EXPECT_EQ(state.persisted.mode, "blocklist");
  EXPECT_EQ(state.persisted.app_list, std::vector<std::string>{"steam.exe"});
  EXPECT_EQ(state.persisted.web_mode, "allowlist");
  ASSERT_FALSE(state.persisted.web_domains.empty());
  EXPECT_EQ(state.persisted.web_domains.front(), "schule.example");
  // The new end is 09:00 local, so from 08:10 about 50 minutes remain; 49 leaves a margin.
  EXPECT_GE(state.timer_remaining, 49u * 60);
  ASSERT_TRUE(state.persisted.lesson);
  EXPECT_EQ(state.persisted.lesson->session_id, live);

  // The teacher ends it: the participation ends with the lesson, and so does the focus session.
  ASSERT_TRUE(stand_in->teacher("end-session", R"({"session_id":")" + live + R"("})").ok());
  std::tie(wait, log) = check();
  EXPECT_EQ(wait, 300s);
  // Ending by the teacher is logged at info level, not as an error, and still keeps the 300s wait.
  EXPECT_EQ(log, "[SERVICE][INFO] Lektion von der Lehrperson beendet.\n");
  EXPECT_FALSE(session_now().active);
  EXPECT_FALSE(ledger_flag(*ledger));
  const std::vector<json::Value> recorded = testkit::logbook_facts(lena);
  // The logbook must hold a closed participation: an end time in to and lesson_end as its
  // end_reason.
  EXPECT_TRUE(std::ranges::any_of(recorded, [](const json::Value& fact) {
    return testkit::member_text(fact, "kind") == "participation" &&
           testkit::member_text(fact, "end_reason") == "lesson_end" &&
           !testkit::member_text(fact, "to").empty();
  })) << json::to_string(json::Value(json::Array(recorded.begin(), recorded.end())));

  // Without a participation nothing more is asked.
  std::tie(wait, log) = check();
  // Three earlier checks sent three requests; this fourth one sends none, yet still waits the full
  // period.
  EXPECT_EQ(wait, 300s);
  EXPECT_EQ(sent("get_device_lesson").size(), 3u);
}

// Each case swaps in a lesson, checks once, and expects the session to stay inactive and the
// ledger's lesson and end untouched.
TEST_F(LessonPollAgainstStandIn, ErrorRepliesChangeNothingAndWaitAsTheirTableSays) {
  const std::string later = teacher_starts(
      R"({"class_id":")" + class_id + R"(","profile_id":"mathe-fokus","started_at":"2030-09-02T06:30:00Z"})");
  // The profile id is not among the seeded profiles, so the backend replies with a lesson that has
  // no profile.
  const std::string without_profile =
      teacher_starts(R"({"class_id":")" + class_id + R"(","profile_id":"geloescht"})");
  // Per case: a session not yet begun, a lesson without profile and a failing backend retry after
  // 30s, while not_participant waits the full 300s; only the not-yet-begun case logs nothing.
  const struct {
    std::string name;
    records::Lesson lesson;
    std::string script;  // a scripted reply of the stand-in, if any
    std::chrono::milliseconds wait;
    std::string log;
  } cases[] = {
      {"a session that has not begun", records::AdhocLesson{later}, "", 30s, ""},
      {"a session of another class", records::AdhocLesson{"7c0a4b1e-0000-4000-8000-000000000000"}, "", 300s,
       "[SERVICE][ERROR] [lesson] Stand nicht geholt: not_participant\n"},
      {"a profile the teacher deleted", records::AdhocLesson{without_profile}, "", 30s,
       "[SERVICE][ERROR] [lesson] Stand nicht geholt: Lektion ohne Profil\n"},
      {"a failing backend", records::ScheduledLesson{rule, std::string(kLessonStart)},
       R"({"match":{"function":"get_device_lesson"},"reply":{"status":503,"body":"busy"}})", 30s,
       "[SERVICE][ERROR] [lesson] Stand nicht geholt: HTTP 503\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No start is given and the end is 06:45Z, so any change of end after the check could only
    // come from the reply.
    ledger_switch_lesson(*ledger, lena, c.lesson, std::nullopt, at("2030-09-02T06:45:00Z"));
    if (!c.script.empty()) {
      ASSERT_TRUE(stand_in->script(c.script).ok());
    }
    const auto [wait, log] = check();
    EXPECT_EQ(wait, c.wait);
    EXPECT_EQ(log, c.log);
    EXPECT_FALSE(session_now().active);
    const auto summary = ledger_current_summary(*ledger);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->lesson, c.lesson);
    EXPECT_EQ(summary->ends_at, at("2030-09-02T06:45:00Z"));
  }
  // Three cases name live sessions and one a planned lesson, and each check sent exactly one
  // request of its kind.
  EXPECT_EQ(sent("get_device_session").size(), 3u);
  EXPECT_EQ(sent("get_device_lesson").size(), 1u);
}

// Runs the real task on its own thread to check its timing: no request before the first wake, one
// per wake and one per elapsed period.
TEST_F(LessonPollAgainstStandIn, TheTaskAsksForALiveLessonWhenWokenAndAfterEachPeriod) {
  const std::string live = teacher_starts(R"({"class_id":")" + class_id +
                                          R"(","profile_id":"mathe-fokus","duration_minutes":20})");
  ledger_switch_lesson(*ledger, lena, records::AdhocLesson{live}, std::nullopt, at("2030-09-02T06:30:00Z"));
  // A 10s period, so advancing the fake clock by 10s ends exactly one wait.
  settings = {10s, 1s};
  std::thread task([&] {
    (void)logged([&] { poll_lesson_status(session, ledger, backend, stop.second, clock, settings); });
  });
  // True once the task has sent REQUESTS requests and is blocked again in its single clock wait,
  // meaning a whole round has finished.
  const auto asked_and_waiting = [&](std::size_t requests) {
    return vantoro::testing::eventually(
        [&] { return sent("get_device_session").size() == requests && clock.waiters() == 1; });
  };
  ASSERT_TRUE(clock.wait_for_waiters(1));
  // The task begins by waiting, not by asking, so nothing has been sent yet.
  EXPECT_TRUE(sent("get_device_session").empty());

  // Notifying the ledger's wake ends the wait early, so a check runs without any clock advance.
  ledger->lesson_poll_wake.notify();
  ASSERT_TRUE(asked_and_waiting(1));
  EXPECT_EQ(sent("get_device_session").front(),
            R"({"p_device_token":")" + device_token + R"(","p_session_id":")" + live + R"("})");
  const SessionState state = session_now();
  EXPECT_TRUE(state.active);
  ASSERT_TRUE(state.persisted.lesson);
  EXPECT_EQ(state.persisted.lesson->session_id, live);
  EXPECT_EQ(state.persisted.app_list, std::vector<std::string>{"winword.exe"});

  // Advancing by one period ends the next wait and brings the second request.
  clock.advance(10s);
  EXPECT_TRUE(asked_and_waiting(2));
  // Raising stop ends the pending wait, poll_lesson_status returns, and the join can finish.
  stop.first.send(true);
  task.join();
}

}  // namespace
}  // namespace vantoro::service
