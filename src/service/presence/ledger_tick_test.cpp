/*
 * Exercises the ledger's periodic step through the Ticks fixture, where Lena has an open logbook,
 * a plan of two Monday lessons and the console, and Max has only an open logbook. The tests check
 * the one-time wrong-clock record, the automatic join with its pending lesson start, the tick that
 * runs ahead of a device event, and when the alive mark is refreshed. They also cover the two
 * plain helpers: the plan window from the scheduled mark, and start detection.
 */
#include "service/presence/ledger_tick.h"

#include <gtest/gtest.h>

#include "service/presence/ledger_fixture.h"
#include "testing/log_capture.h"
#include "testing/plan_builder.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using testkit::kLena;
using testkit::kLenaSid;
using testkit::kMax;
using vantoro::testing::logged;

class Ticks : public testkit::LedgerTest {
 protected:
  void SetUp() override {
    ledger_open_logbook(*ledger, kLena);
    ledger_open_logbook(*ledger, kMax);
    ledger_store_plan(*ledger, kLena, testkit::two_monday_lessons());
    ledger_bind_account(*ledger, kLenaSid, kLena, true);
    // Lena's SID at the console lets the first tick join her account.
    console(std::string(kLenaSid));
  }

  // Takes the pending start as the timer would, so a second call finds none. Returns the schedule
  // id of its planned lesson, or empty when none waits.
  std::string pending_rule() {
    auto start = pending_lesson_start(*ledger);
    return start ? std::get<records::ScheduledLesson>(start->lesson).schedule_id : "";
  }
};

TEST_F(Ticks, AWrongClockWindowEndingBeforeItStartsGivesOneEmptyNoRecordFactInEveryLogbook) {
  const time::Instant from = now() - 10min;
  {
    std::lock_guard lock(ledger->clock->window_mutex);
    // The window ends five minutes before it starts; the recorded fact's "to" equals its "from",
    // so the span comes out empty rather than negative.
    ledger->clock->window = WrongClockWindow{from, from - 5min};
  }
  console(std::nullopt);
  EXPECT_EQ(logged([&] { ledger_tick(*ledger); }),
            "[SERVICE][INFO] [clock] Die Uhr war seit dem Start falsch: keine Aufzeichnung.\n");
  // The window is recorded once: a second tick logs nothing.
  EXPECT_EQ(logged([&] { ledger_tick(*ledger); }), "");
  // The fact names no account, so every open logbook gets it, Max's as well as Lena's.
  for (std::string_view account : {kLena, kMax}) {
    const auto all = facts(account);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(text_of(all.front(), "kind"), "no_record");
    EXPECT_EQ(text_of(all.front(), "reason"), "implausible_time");
    EXPECT_EQ(text_of(all.front(), "from"), time::format_time_text(from));
    EXPECT_EQ(text_of(all.front(), "to"), time::format_time_text(from));
  }
  // After the record, the scheduled mark stands at the tick's time.
  EXPECT_EQ(ledger->state.saved.scheduled, now());
}

TEST_F(Ticks, TheConsoleAccountIsJoinedIntoItsPlannedLessonAndTheTimerToldToStartIt) {
  ledger_tick(*ledger);
  ASSERT_TRUE(ledger_flag(*ledger));
  EXPECT_TRUE(ledger_current_summary(*ledger)->automatic);
  const auto start = pending_lesson_start(*ledger);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->lesson, (records::Lesson{records::ScheduledLesson{"first", "2025-03-10T08:00:00.000Z"}}));
  EXPECT_EQ(start->class_id, "c");
  // Taking the start cleared it.
  EXPECT_FALSE(pending_lesson_start(*ledger));

  // The same lesson goes on: no start, and nothing written.
  ASSERT_TRUE(platform::remove_file(kLessonsFile).ok());
  clock.advance(500ms);
  ledger_tick(*ledger);
  EXPECT_FALSE(pending_lesson_start(*ledger));
  EXPECT_FALSE(platform::path_exists(kLessonsFile));
}

TEST_F(Ticks, NobodyAtTheConsoleStillJoinsTheLastConsoleUsersAccount) {
  ledger_tick(*ledger);
  (void)pending_lesson_start(*ledger);
  console(std::nullopt);
  // Thirty-one minutes later the second Monday lesson is current. Without a console SID, the last
  // console user's account, Lena's, is still joined.
  clock.advance(31min);
  ledger_tick(*ledger);
  ASSERT_TRUE(ledger_flag(*ledger));
  EXPECT_EQ(ledger_current_summary(*ledger)->student, kLena);
  EXPECT_EQ(pending_rule(), "second");
}

TEST_F(Ticks, OfTwoLessonStartsBeforeTheTimerTakesOneOnlyTheSecondStays) {
  ledger_tick(*ledger);
  // Neither start is taken between the ticks; the second replaces the first, and taking it leaves
  // none.
  clock.advance(31min);
  ledger_tick(*ledger);
  EXPECT_EQ(pending_rule(), "second");
  EXPECT_EQ(pending_rule(), "");
}

TEST_F(Ticks, ADeviceEventRunsTheTickFirstAndAlwaysWrites) {
  // The tick joins Lena before the event's step runs, so her participation fact comes just ahead
  // of device_idle.
  ledger_device_event(*ledger, DeviceEvent::SessionLock);
  EXPECT_EQ(pending_rule(), "first");
  const auto all = facts(kLena);
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(text_of(all[all.size() - 2], "kind"), "participation");
  EXPECT_EQ(text_of(all.back(), "kind"), "device_idle");
  ASSERT_TRUE(platform::remove_file(kLessonsFile).ok());
  // This event is run for its write: lessons.json must come back even though the participation
  // goes on.
  ledger_device_event(*ledger, DeviceEvent::DisplayOn);
  EXPECT_TRUE(platform::path_exists(kLessonsFile));
}

class AliveMark : public testkit::LedgerTest {};

TEST_F(AliveMark, AQuietParticipationRefreshesItOnlyOnceItIsOld) {
  constexpr auto kRefresh = 5s;
  ledger_open_logbook(*ledger, kLena);
  ledger_open_logbook(*ledger, kMax);
  // A cycle of the timer thread: the tick, then the refresh; true when lessons.json was written.
  const auto cycle = [&] {
    (void)platform::remove_file(kLessonsFile);
    clock.advance(500ms);
    ledger_tick(*ledger);
    ledger_refresh_alive_mark(*ledger, kRefresh);
    return platform::path_exists(kLessonsFile);
  };
  const auto saved_alive = [] {
    auto saved = json::from_text<records::Saved>(vantoro::testing::read_or_empty(kLessonsFile));
    return saved && saved->alive ? saved->alive->at : time::Instant{};
  };

  // Without a participation the refresh never writes.
  for (int i = 0; i < 20; ++i) ASSERT_FALSE(cycle()) << "no participation, nothing to keep";

  // The ad-hoc participation starts here, and the mark's age is counted from this point.
  ledger_switch_lesson(*ledger, kLena, records::AdhocLesson{"live"}, std::nullopt, now() + 1h);
  // Nine quiet cycles (4.5 s) write nothing; the tenth finds the mark 5 s old.
  for (int i = 1; i < 10; ++i) ASSERT_FALSE(cycle()) << i;
  // Ten cycles of 500 ms make 5 s, which reaches kRefresh; the write stamps the mark at the
  // clock's wall time.
  ASSERT_TRUE(cycle());
  EXPECT_EQ(saved_alive(), std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.wall_now()));
  int written = 0;
  // In 120 cycles (60 s) every tenth cycle writes, which makes 12.
  for (int i = 0; i < 120; ++i) written += cycle() ? 1 : 0;
  EXPECT_EQ(written, 12) << "a minute of a quiet lesson";

  // A step that saves anyway stamps the mark: the refresh waits from there.
  for (int i = 0; i < 4; ++i) (void)cycle();
  // Two seconds after the last refresh, this decision saves and stamps the mark. Without that
  // stamp, the sixth cycle after it would write; instead nine stay quiet.
  ledger_record_decision(*ledger, kMax, records::AdhocLesson{"other"}, "declined", std::nullopt, now() + 1h);
  for (int i = 1; i < 10; ++i) ASSERT_FALSE(cycle()) << i;
  ASSERT_TRUE(cycle());

  // Once the stop is recorded the mark stays at the stop.
  ledger_service_stop(*ledger);
  // After the recorded stop, no cycle writes.
  for (int i = 0; i < 20; ++i) ASSERT_FALSE(cycle()) << "stopped";
}

TEST(LessonsSinceScheduled, TheScheduledMarkIsKeptWithinTheLastWeekAndNeverAfterNow) {
  PlanCache plans;
  plans.emplace(std::string(kLena), testing::PlanBuilder()
                                        .teacher_profile("p")
                                        .school_class("c")
                                        .rule("daily", "c", "p", 1, "08:00", "08:45")
                                        .rule("tue", "c", "p", 2, "08:00", "08:45")
                                        .rule("wed", "c", "p", 3, "08:00", "08:45")
                                        .snapshot());
  // Wednesday 2025-03-12 08:10.
  const time::Instant now = *time::parse_timestamp("2025-03-12T08:10:00Z");
  struct Case {
    const char* name;
    std::optional<time::Instant> scheduled;
    std::size_t lessons;
  };
  const Case cases[] = {
      {"none: now", std::nullopt, 1},
      {"in the future: now", now + 24h, 1},
      {"yesterday", now - 24h, 2},
      {"two days ago", now - 48h, 3},
      // A month is more than the expansion takes; a week ago it still runs Wednesday's lesson.
      {"a month ago: a week ago", now - 24h * 30, 4},
  };
  // Now is Wednesday 08:10, so each day back adds that day's 08:00 lesson: 1, 2, 3. A future mark
  // is held at now and gives 1. The month-old mark is held at a week ago, which adds the previous
  // Wednesday's lesson for 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lessons_since_scheduled(plans, kLena, c.scheduled, now).size(), c.lessons);
  }
  EXPECT_TRUE(lessons_since_scheduled(plans, kMax, std::nullopt, now).empty());
}

// The start is matched by lesson alone: a to b yields b's occurrence even though student and flag
// differ. Leaving a lesson, staying in it, or entering an ad-hoc lesson that is not in the list
// yields none.
TEST(DetectLessonStart, OnlyANewLessonFromTheListStarts) {
  const time::Instant t0{std::chrono::seconds{1'741'593'600}};
  const records::Lesson a = records::ScheduledLesson{"a", "x"};
  const records::Lesson b = records::ScheduledLesson{"b", "x"};
  const std::vector<LessonOccurrence> list = {{"1", a, nullptr, t0, t0 + 1h}, {"2", b, nullptr, t0, t0 + 1h}};
  const CurrentLessonSummary in_a{"s", a, t0 + 1h, true};
  const CurrentLessonSummary in_b{"other", b, t0 + 2h, false};
  const CurrentLessonSummary live{"s", records::AdhocLesson{"live"}, t0 + 1h, false};
  EXPECT_FALSE(detect_lesson_start(in_a, std::nullopt, list));
  EXPECT_FALSE(detect_lesson_start(in_a, in_a, list));
  EXPECT_EQ(detect_lesson_start(std::nullopt, in_a, list)->class_id, "1");
  EXPECT_EQ(detect_lesson_start(in_a, in_b, list)->class_id, "2");
  EXPECT_FALSE(detect_lesson_start(std::nullopt, live, list));
}

}  // namespace
}  // namespace vantoro::service
