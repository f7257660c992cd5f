/*
 * Tests parse_lesson_reply, lesson_from_ref and the poll's single check and loop against FakePoll,
 * a LessonPollSystem whose clock, participation, device token and backend answer each test sets by
 * hand. FakePoll's ask_backend either fails with the text in `answer` or parses `reply`, and both
 * confirm_lesson and end_by_teacher return `still_current`, so a test decides whether the ledger
 * still holds the lesson. The LessonPoll fixture pairs it with a fresh shared session state and
 * default settings (period 300 s, retry 30 s) and reads the session back under its lock.
 */
#include "service/lessons/lesson_poll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shared/json/json.h"
#include "shared/time/text.h"
#include "testing/eventually.h"
#include "testing/fake_clock.h"
#include "testing/log_capture.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using vantoro::testing::logged;

// Dereferences the parse result unchecked; every text handed in here is meant to read as JSON.
json::Value parse(std::string_view text) { return *json::parse(text); }

// A non-boolean or missing "ok" counts as not ok, a non-string "error" gives "unknown", an empty
// error stays empty, and a non-string end or a non-object profile counts as missing; the last
// reply is a full one that must read.
TEST(ParseLessonReply, ReadsWhatCountsAndNamesWhatIsMissing) {
  struct Case {
    const char* reply;
    const char* error;
  };
  const Case cases[] = {
      {R"({"ok":false,"error":"session_ended"})", "session_ended"},
      {R"({"ok":false,"error":""})", ""},
      {R"({"ok":"true","error":7})", "unknown"},
      {R"({"error":"x"})", "x"},
      {R"({"ok":true})", "Lektion ohne Ende"},
      {R"({"ok":true,"ends_at":5,"profile":{}})", "Lektion ohne Ende"},
      {R"({"ok":true,"ends_at":"2025-03-10T08:30:00Z"})", "Lektion ohne Profil"},
      {R"({"ok":true,"ends_at":"2025-03-10T08:30:00Z","profile":[]})", "Lektion ohne Profil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const auto read = parse_lesson_reply(parse(c.reply));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.message(), c.error);
  }
  const auto read = parse_lesson_reply(parse(
      R"({"ok":true,"ends_at":"2025-03-10T08:30:00Z","profile":{"app_mode":"blocklist"},"session_id":"live-1",)"
      R"("schedule_id":3,"scheduled_start_at":null,"class_id":"c","started_at":"2025-03-10T07:50:00Z"})"));
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(read->ends_at, "2025-03-10T08:30:00Z");
  // The numeric schedule_id and the null scheduled_start_at both count as absent, so only the live
  // session id is left in the reference.
  EXPECT_EQ(read->lesson, (records::LessonRef{std::nullopt, std::nullopt, "live-1"}));
  EXPECT_EQ(read->class_id, "c");
  EXPECT_EQ(read->started_at, "2025-03-10T07:50:00Z");
  EXPECT_EQ(read->profile, parse(R"({"app_mode":"blocklist"})"));
}

// With a rule, a start and a session id, the planned occurrence wins and its start is rewritten in
// UTC with milliseconds: 08:30:00+01:00 becomes 07:30:00.000Z. An unreadable start ("morgen")
// falls back to the live session; no start and no session, or an unreadable end, give none.
TEST(LessonFromRef, PlannedBeforeLiveAndTheStartInOneSpelling) {
  const std::string end = "2025-03-04T09:00:00Z";
  const records::Lesson planned = records::ScheduledLesson{"r", "2025-03-04T07:30:00.000Z"};
  EXPECT_EQ(lesson_from_ref({"r", "2025-03-04T08:30:00+01:00", "s"}, end)->lesson, planned);
  EXPECT_EQ(lesson_from_ref({"r", "morgen", "s"}, end)->lesson, (records::Lesson{records::AdhocLesson{"s"}}));
  EXPECT_FALSE(lesson_from_ref({"r", std::nullopt, std::nullopt}, end));
  EXPECT_FALSE(lesson_from_ref({"r", "2025-03-04T08:30:00+01:00", "s"}, "bald"));
}

// The only lesson FakePoll accepts: ask_backend and confirm_lesson check against it, even when the
// reply names a live session.
const records::Lesson kPlanned = records::ScheduledLesson{"rule-1", "2025-03-10T07:45:00.000Z"};

// The poll's world: a clock, one participation, and a backend that answers as the test says.
class FakePoll final : public LessonPollSystem {
 public:
  // Waits on the fake clock, the stop receiver and the wake signal, so a test ends the wait by
  // advancing the clock, notifying or stopping.
  TaskWaitEnd wait(std::chrono::milliseconds period) override {
    return wait_for_task(clock, stop, wake, period);
  }
  time::Instant clock_now() override {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.wall_now());
  }
  std::optional<CurrentLessonSummary> current_lesson() override { return current; }
  std::optional<std::string> device_token_for(std::string_view) override { return token; }
  // The count rises before during_request runs, so the hook sees the number including the request
  // in progress.
  Result<LessonReply> ask_backend(std::string_view device_token, const records::Lesson& lesson) override {
    EXPECT_EQ(device_token, "dt");
    EXPECT_EQ(lesson, kPlanned);
    ++asked;
    if (during_request) during_request();
    // A non-empty answer stands for a failed request with that message; an empty one lets `reply`
    // be parsed.
    if (!answer.empty()) return make_error(answer);
    return parse_lesson_reply(reply);
  }
  bool confirm_lesson(std::string_view, const records::Lesson& lesson, time::Instant ends_at) override {
    EXPECT_EQ(lesson, kPlanned);
    confirmed_end = ends_at;
    return still_current;
  }
  bool end_by_teacher(std::string_view, const records::Lesson&) override { return still_current; }

  // The fake wall clock starts 15 minutes after kPlanned's start.
  vantoro::testing::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 10} +
                                    std::chrono::hours(8)};
  std::pair<StopSender, StopReceiver> signal = make_stop_signal();
  StopReceiver& stop = signal.second;
  WakeSignal wake;
  std::optional<CurrentLessonSummary> current = CurrentLessonSummary{"acc", kPlanned, time::Instant{}, false};
  std::optional<std::string> token = "dt";
  std::string answer;
  json::Value reply;
  bool still_current = true;
  std::optional<time::Instant> confirmed_end;
  // Atomic because in the last test run_lesson_poll calls ask_backend on its own thread while the
  // test thread reads the count.
  std::atomic<int> asked = 0;
  std::function<void()> during_request;
};

class LessonPoll : public ::testing::Test {
 protected:
  SessionState session() { return *lock_session_state(*session_); }

  vantoro::testing::TempRoot root_;
  std::shared_ptr<SharedSessionState> session_ = create_session_state(platform::Ticks(0));
  FakePoll poll_;
  LessonPollSettings settings_;
};

// invalid_device and not_participant wait a whole period (300 s), every other error waits the
// retry (30 s); not_started is the only one that logs nothing, and no error makes the session
// active.
TEST_F(LessonPoll, ErrorsWaitAndLogByTheirTable) {
  struct Case {
    const char* error;
    std::chrono::milliseconds wait;
    const char* log;
  };
  const Case cases[] = {
      {"invalid_device", 300s, "[SERVICE][ERROR] [lesson] Stand nicht geholt: invalid_device\n"},
      {"not_participant", 300s, "[SERVICE][ERROR] [lesson] Stand nicht geholt: not_participant\n"},
      {"not_started", 30s, ""},
      {"Lektion ohne Ende", 30s, "[SERVICE][ERROR] [lesson] Stand nicht geholt: Lektion ohne Ende\n"},
      {"HTTP 502", 30s, "[SERVICE][ERROR] [lesson] Stand nicht geholt: HTTP 502\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    poll_.answer = c.error;
    std::chrono::milliseconds wait{};
    EXPECT_EQ(logged([&] { wait = check_lesson_status(poll_, *session_, settings_); }), c.log);
    EXPECT_EQ(wait, c.wait);
  }
  EXPECT_FALSE(session().active);
}

// Without a device token, or without a current participation, the check waits a whole period and
// never reaches the backend.
TEST_F(LessonPoll, NothingIsAskedWithoutParticipationOrDeviceToken) {
  poll_.token.reset();
  EXPECT_EQ(check_lesson_status(poll_, *session_, settings_), 300s);
  poll_.token = "dt";
  poll_.current.reset();
  EXPECT_EQ(check_lesson_status(poll_, *session_, settings_), 300s);
  EXPECT_EQ(poll_.asked, 0);
}

// With still_current false the ledger no longer holds the participation, so "session_ended"
// neither logs nor ends the running session; with true the session ends and one info line is
// logged.
TEST_F(LessonPoll, TheTeachersEndEndsTheSessionOnlyWhenTheLedgerEndedTheParticipation) {
  (void)begin_session(*session_, {.plan = {}, .timer_seconds = 600});
  poll_.answer = "session_ended";
  poll_.still_current = false;
  EXPECT_EQ(logged([&] { check_lesson_status(poll_, *session_, settings_); }), "");
  EXPECT_TRUE(session().active);
  poll_.still_current = true;
  EXPECT_EQ(logged([&] { check_lesson_status(poll_, *session_, settings_); }),
            "[SERVICE][INFO] Lektion von der Lehrperson beendet.\n");
  EXPECT_FALSE(session().active);
}

// The timer is the whole seconds left, capped at four hours: 5 h gives 14,400, 10.9 s gives 10,
// and under a second or a past end leaves no session; a ledger that no longer confirms the lesson
// leaves none even with an hour left.
TEST_F(LessonPoll, AReplyRenewsTheSessionWithItsProfileAndCappedTime) {
  struct Case {
    std::chrono::milliseconds left;
    bool current;
    std::optional<std::uint32_t> timer;
  };
  const Case cases[] = {{5h, true, 14'400},
                        {10s + 900ms, true, 10},
                        {900ms, true, std::nullopt},
                        {-1min, true, std::nullopt},
                        {1h, false, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left.count());
    // Each case starts from a finished session, so what it sees comes from this check alone.
    finish_session(*session_);
    const time::Instant end = poll_.clock_now() + c.left;
    // A live session's id alone names the lesson well enough: the ledger confirms the one asked about.
    poll_.reply = parse(R"({"ok":true,"ends_at":")" + time::format_time_text(end) +
                        R"(","session_id":"live-1","class_id":"c","started_at":"2025-03-10T07:46:00Z",)"
                        R"("profile":{"web_mode":"blocklist","web_blocked":["tiktok.com"]}})");
    poll_.still_current = c.current;
    // A reply that reads waits a whole period whatever becomes of the session.
    EXPECT_EQ(check_lesson_status(poll_, *session_, settings_), 300s);
    const SessionState state = session();
    EXPECT_EQ(state.active, c.timer.has_value());
    if (c.timer) {
      EXPECT_EQ(poll_.confirmed_end, end);
      EXPECT_EQ(state.timer_remaining, *c.timer);
      // The profile's web_blocked list becomes the persisted web domains, and the persisted lesson
      // takes the live session id and the teacher's started_at as its start.
      EXPECT_EQ(state.persisted.web_domains, std::vector<std::string>{"tiktok.com"});
      ASSERT_TRUE(state.persisted.lesson);
      EXPECT_EQ(state.persisted.lesson->session_id, "live-1");
      EXPECT_EQ(state.persisted.lesson->starts_at, "2025-03-10T07:46:00Z");
    }
  }
}

// With a 10 s period, advancing 9,999 ms and then 1 ms completes the first period and brings the
// first check; the wait's return is invalid_device, which waits a whole period again.
TEST_F(LessonPoll, FirstCheckAfterAPeriodAndTwoWakeUpsDuringACheckGiveOneMore) {
  settings_ = {10s, 1s};
  poll_.answer = "invalid_device";
  // logged keeps the loop's error lines out of the test output.
  std::thread task([&] { (void)logged([&] { run_lesson_poll(poll_, *session_, settings_); }); });
  ASSERT_TRUE(poll_.clock.wait_for_waiters(1));
  poll_.clock.advance(9999ms);
  poll_.clock.advance(1ms);
  ASSERT_TRUE(vantoro::testing::eventually([&] { return poll_.asked == 1 && poll_.clock.waiters() == 1; }));

  // Two wake-ups that arrive during the second request must bring exactly one more check, not two.
  poll_.during_request = [&] {
    if (poll_.asked != 2) return;
    poll_.wake.notify();
    poll_.wake.notify();
  };
  // Ends the running wait early, which starts the second check.
  poll_.wake.notify();
  ASSERT_TRUE(vantoro::testing::eventually([&] { return poll_.asked >= 3 && poll_.clock.waiters() == 1; }));
  // Leaves time for a stray fourth check to show before the count is compared.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(poll_.asked, 3);
  // The stop ends run_lesson_poll's wait, so the thread returns and can be joined.
  poll_.signal.first.send(true);
  task.join();
}

}  // namespace
}  // namespace vantoro::service
