/*
 * Drives the ledger's entry points on the fixture's fake clock, fixed at Monday 08:00 UTC, and
 * checks the results by reading the logbooks and lessons.json back from disk. Several tests run a
 * sequence of calls against one ledger, so each step depends on the state the earlier steps left
 * behind. Table-driven tests label each case with SCOPED_TRACE, so a failure names the case that
 * broke.
 */
#include "service/presence/ledger.h"

#include <gtest/gtest.h>

#include <functional>

#include "service/presence/ledger_fixture.h"
#include "testing/log_capture.h"
#include "testing/plan_builder.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using testkit::kLena;
using testkit::kMax;
using vantoro::testing::logged;
using vantoro::testing::read_or_empty;

// A planned lesson under "rule-1" that began at 07:45Z, fifteen minutes before the fixture's
// clock. kLive is an ad-hoc lesson with no plan behind it.
const records::Lesson kMaths = records::ScheduledLesson{"rule-1", "2025-03-10T07:45:00.000Z"};
const records::Lesson kLive = records::AdhocLesson{"live-1"};

class Ledgers : public testkit::LedgerTest {
 protected:
  // Both students' logbooks are opened before each test, because an entry for an account without a
  // logbook is dropped with an error.
  void SetUp() override {
    ledger_open_logbook(*ledger, kLena);
    ledger_open_logbook(*ledger, kMax);
  }
};

TEST_F(Ledgers, LeavingCloseToTheEndIsTheLessonsEnd) {
  struct Case {
    std::chrono::milliseconds left;
    const char* end_reason;
    bool at_end;
  };
  // The clock does not move in this test, so the cases differ only in how far the end lies ahead.
  // At 11 s left the leave closes as "left" at now. From 10.999 s down, and also when the end has
  // already passed, it closes as "lesson_end". For example, at 10.999 s "to" is the end itself,
  // and at -5 min it is now, because max(end, now) is used.
  const Case cases[] = {{11s, "left", false},
                        {10s + 999ms, "lesson_end", true},
                        {10s, "lesson_end", true},
                        {-5min, "lesson_end", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end_reason + std::to_string(c.left.count()));
    const time::Instant end = now() + c.left;
    ledger_switch_lesson(*ledger, kLena, kMaths, std::nullopt, end);
    ledger_leave_lesson(*ledger);
    EXPECT_FALSE(ledger_flag(*ledger));
    const json::Value closed = facts(kLena).back();
    EXPECT_EQ(text_of(closed, "end_reason"), c.end_reason);
    EXPECT_EQ(text_of(closed, "to"), time::format_time_text(c.at_end ? std::max(end, now()) : now()));
  }
}

// A leave stays left: neither a decision made and retracted after it nor one made and retracted before it
// lets the automatic join take the student back in; a join by hand does.
TEST_F(Ledgers, ALeftLessonIsNotJoinedAutomaticallyAgainUntilJoinedByHand) {
  const time::Instant end = now() + 30min;
  using Step = std::function<void()>;
  const Step decide_and_retract = [&] {
    ledger_record_decision(*ledger, kLena, kMaths, "declined", std::nullopt, end);
    ledger_retract_decision(*ledger, kLena, kMaths);
  };
  const Step leave = [&] { ledger_leave_lesson(*ledger); };
  // The same check in three orders: decide and retract before the leave, after it, and with no
  // decision at all.
  for (const auto& steps : {std::vector<Step>{decide_and_retract, leave},
                            std::vector<Step>{leave, decide_and_retract}, std::vector<Step>{leave}}) {
    // Each round must start with the lesson joinable again. The last two calls of the previous
    // round are what make that possible.
    ASSERT_TRUE(ledger_auto_join(*ledger, kLena, kMaths, now(), end, "class-1"));
    for (const Step& step : steps) step();
    EXPECT_FALSE(ledger_auto_join(*ledger, kLena, kMaths, now(), end, "class-1"));
    EXPECT_FALSE(ledger_flag(*ledger));

    // The lesson is joined by hand here, unlike the automatic join at the start of the round.
    ledger_switch_lesson(*ledger, kLena, kMaths, std::nullopt, end);
    decide_and_retract();
    ledger_end_by_teacher(*ledger, kLena, kMaths);
    // Joined by hand and not left: the retracted decision frees the lesson for the automatic join again.
    EXPECT_TRUE(ledger_auto_join(*ledger, kLena, kMaths, now(), end, "class-1"));
    // Ends the participation and retracts the decision so that the next order starts from a
    // joinable lesson.
    ledger_end_by_teacher(*ledger, kLena, kMaths);
    ledger_retract_decision(*ledger, kLena, kMaths);
  }
}

// Which entry points write lessons.json and which append, when they have something to record and when not.
TEST_F(Ledgers, EachEntryPointWritesAndAppendsAsItsStepDecides) {
  struct Case {
    const char* name;
    std::function<void(Ledger&)> call;
    bool writes;
    std::size_t appended;
  };
  const time::Instant end = now() + 30min;
  // The cases run in this order and share one ledger. "confirm, current" succeeds only because
  // "switch" made kMaths current, and "leave without a lesson" follows "leave".
  const Case cases[] = {
      {"confirm, not current", [&](Ledger& l) { EXPECT_FALSE(ledger_confirm_lesson(l, kLena, kMaths, end)); },
       true, 0},
      {"switch", [&](Ledger& l) { ledger_switch_lesson(l, kLena, kMaths, std::nullopt, end); }, true, 1},
      {"confirm, current",
       [&](Ledger& l) { EXPECT_TRUE(ledger_confirm_lesson(l, kLena, kMaths, end + 1min)); }, true, 0},
      {"auto join of the current lesson",
       [&](Ledger& l) { EXPECT_FALSE(ledger_auto_join(l, kLena, kMaths, now(), end, "class-1")); }, false, 0},
      {"lapse, all well",
       [&](Ledger& l) { ledger_protection_lapse(l, UiState::Responsive, std::nullopt, false); }, false, 0},
      {"time change without a jump", [&](Ledger& l) { ledger_time_change(l); }, false, 0},
      {"teacher ends another lesson",
       [&](Ledger& l) { EXPECT_FALSE(ledger_end_by_teacher(l, kLena, kLive)); }, true, 0},
      {"leave", [&](Ledger& l) { ledger_leave_lesson(l); }, true, 1},
      {"leave without a lesson", [&](Ledger& l) { ledger_leave_lesson(l); }, true, 0},
      {"auto join without class id",
       [&](Ledger& l) { EXPECT_FALSE(ledger_auto_join(l, kLena, kLive, now(), end, std::nullopt)); }, true,
       1},
      {"decision", [&](Ledger& l) { ledger_record_decision(l, kMax, kMaths, "declined", std::nullopt, end); },
       true, 1},
      {"retract", [&](Ledger& l) { ledger_retract_decision(l, kMax, kMaths); }, true, 1},
      {"settings",
       [&](Ledger& l) {
         ledger_lesson_settings(l, kMax, {{"class-1", false}}, true);
       },
       true, 1},
      {"emergency stop without a lesson", [&](Ledger& l) { ledger_emergency_stop(l); }, true, 0},
      {"service stop", [&](Ledger& l) { ledger_service_stop(l); }, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // lessons.json is removed before every call, so its presence afterwards shows that this
    // particular call wrote it. The first case may find no file to remove.
    ASSERT_TRUE(platform::remove_file(kLessonsFile).ok() || !platform::path_exists(kLessonsFile));
    // Appends are counted across both logbooks, since "decision", "retract" and "settings" go to
    // Max's logbook.
    const std::size_t before = entries(kLena).size() + entries(kMax).size();
    // No entry point may log anything in these cases.
    EXPECT_EQ(logged([&] { c.call(*ledger); }), "");
    EXPECT_EQ(platform::path_exists(kLessonsFile), c.writes);
    EXPECT_EQ(entries(kLena).size() + entries(kMax).size() - before, c.appended);
  }
  // What the file holds is the state in memory with its alive mark.
  auto saved = json::from_text<records::Saved>(read_or_empty(kLessonsFile));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(*saved, ledger->state.saved);
  ASSERT_TRUE(saved->alive);
  EXPECT_EQ(saved->alive->boot, "7");
  // The alive mark holds the boot id "7" that the ledger was built with, and a tick count that
  // stays fixed because this test never advances the fake clock.
  EXPECT_EQ(saved->alive->mono, 3'600'000u);
}

TEST_F(Ledgers, AClockJumpOfTwoSecondsIsRecordedInEveryLogbook) {
  const auto wall = clock.wall_now();
  // A jump of 1.999 s is below the 2 s threshold, so nothing is recorded, but the detector's pair
  // still moves to this reading.
  clock.set_wall(wall + 1999ms);
  ledger_time_change(*ledger);
  EXPECT_TRUE(entries(kLena).empty());
  // The second change is measured from the first one's pair.
  clock.advance(5s);
  clock.set_wall(clock.wall_now() + 2s);
  ledger_time_change(*ledger);
  // Trace: the first change left the pair at 08:00:01.999. After 5 s more of ticks, the expected
  // wall time is 08:00:06.999 ("old"), while the clock reads 08:00:08.999 ("new"). That is a jump
  // of exactly 2 s.
  const std::string expected =
      "clock {\"new\":\"2025-03-10T08:00:08.999Z\",\"old\":\"2025-03-10T08:00:06.999Z\"}";
  EXPECT_EQ(entries(kLena), std::vector<std::string>{expected});
  EXPECT_EQ(entries(kMax), std::vector<std::string>{expected});
  // A backward jump of 2 s is recorded as well.
  clock.set_wall(clock.wall_now() - 2s);
  ledger_time_change(*ledger);
  EXPECT_EQ(entries(kLena).size(), 2u);
  EXPECT_TRUE(platform::path_exists(kLessonsFile));
}

TEST_F(Ledgers, AnEntryForAnAccountWithoutLogbookIsDroppedAloneWithTheLogbooksError) {
  const std::string nobody = "11111111-2222-3333-4444-555555555555";
  ledger_switch_lesson(*ledger, kLena, kMaths, std::nullopt, now() + 30min);
  // Switching to an account without a logbook drops only that account's entry.
  const std::string log =
      logged([&] { ledger_switch_lesson(*ledger, nobody, kLive, std::nullopt, now() + 30min); });
  EXPECT_EQ(log, "[SERVICE][ERROR] [logbook] Kein Logbuch für Konto " + nobody + ", Eintrag verworfen.\n");
  // Lena's fact is still closed as "switched", and the current lesson becomes the other account's
  // lesson even though its entry was dropped.
  EXPECT_EQ(text_of(facts(kLena).back(), "end_reason"), "switched");
  EXPECT_EQ(ledger_current_summary(*ledger)->student, nobody);
}

TEST_F(Ledgers, AChangedPlanAppendsItsDigestAndRefreshesTheSettings) {
  ledger_lesson_settings(*ledger, kLena, {}, true);
  const auto plan = testing::PlanBuilder().teacher_profile("p").school_class("class-1", 3).snapshot();
  ledger_store_plan(*ledger, kLena, plan);
  // The new plan's class "class-1" shows up as true in the settings that follow the plan digest.
  EXPECT_EQ(entries(kLena),
            (std::vector<std::string>{"settings {\"auto_join\":{},\"signed_in\":true}",
                                      "plan {\"classes\":{\"class-1\":3}}",
                                      "settings {\"auto_join\":{\"class-1\":true},\"signed_in\":true}"}));
  EXPECT_EQ(plan_class_ids(*ledger, kLena), std::vector<std::string>{"class-1"});
  EXPECT_EQ(plan_for_student(*ledger, kLena), json::to_value(plan));

  ASSERT_TRUE(platform::remove_file(kLessonsFile).ok());
  ASSERT_TRUE(platform::remove_file(kPlansFile).ok());
  // Storing the same plan a second time rewrites the plans file but neither writes lessons.json
  // nor appends anything.
  ledger_store_plan(*ledger, kLena, plan);
  EXPECT_FALSE(platform::path_exists(kLessonsFile));
  EXPECT_TRUE(platform::path_exists(kPlansFile));
  EXPECT_EQ(entries(kLena).size(), 3u);
  EXPECT_EQ(entries(kMax).size(), 0u);
}

TEST_F(Ledgers, ADeletedStateFolderIsMadeAgainByTheNextSave) {
  ledger_leave_lesson(*ledger);
  // Removing the state folder between saves makes the next save create it again.
  ASSERT_TRUE(platform::remove_tree(R"(C:\ProgramData\Vantoro\state)").ok());
  ledger_leave_lesson(*ledger);
  EXPECT_TRUE(platform::path_exists(kLessonsFile));
}

TEST_F(Ledgers, RetractingADecisionForgetsTheLessonSoItCanBeJoined) {
  ledger_lesson_settings(*ledger, kLena, {{"class-1", true}}, true);
  // A "skipped" decision puts the lesson on the skipped list, and that blocks the automatic join
  // even though class-1 is set to true.
  ledger_record_decision(*ledger, kLena, kMaths, "skipped", std::nullopt, now() + 30min);
  EXPECT_EQ(ledger_auto_join_setting(*ledger, kLena).skipped, std::vector<records::Lesson>{kMaths});
  EXPECT_FALSE(ledger_auto_join(*ledger, kLena, kMaths, now(), now() + 30min, "class-1"));
  ledger_retract_decision(*ledger, kLena, kMaths);
  EXPECT_TRUE(ledger_auto_join_setting(*ledger, kLena).skipped.empty());
  EXPECT_TRUE(ledger_auto_join(*ledger, kLena, kMaths, now(), now() + 30min, "class-1"));
  EXPECT_TRUE(ledger_current_summary(*ledger)->automatic);
}

TEST_F(Ledgers, LessonTimelineFindsARunningPlannedLesson) {
  const auto plan = testing::PlanBuilder()
                        .teacher_profile("p")
                        .school_class("c")
                        .rule("now", "c", "p", 1, "07:45", "08:30")
                        .rule("later", "c", "p", 1, "09:00", "09:45")
                        .rule("sunday", "c", "p", 7, "23:00", "23:59")
                        .snapshot();
  ledger_store_plan(*ledger, kLena, plan);
  struct Case {
    records::LessonRef ref;
    std::optional<std::string> found;
  };
  // The clock stands at Monday 08:00Z. "08:45+01:00" is the same instant as 07:45Z, so the
  // reference resolves. A fractional-second start resolves too, and so does a reference that also
  // carries "live". "later" has not begun yet, "sunday" ended the day before, "gestern" cannot be
  // parsed, and a reference without a schedule is ad hoc.
  const Case cases[] = {
      {{"now", "2025-03-10T08:45:00+01:00", std::nullopt}, "now"},
      {{"now", "2025-03-10T07:45:00.000000Z", "live"}, "now"},
      {{"later", "2025-03-10T09:00:00Z", std::nullopt}, std::nullopt},
      {{"sunday", "2025-03-09T23:00:00Z", std::nullopt}, std::nullopt},
      {{"now", "gestern", std::nullopt}, std::nullopt},
      {{std::nullopt, std::nullopt, "live"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json::to_string(c.ref));
    const auto occurrence = lesson_timeline(*ledger, kLena, c.ref);
    ASSERT_EQ(occurrence.has_value(), c.found.has_value());
    if (occurrence) {
      EXPECT_EQ(std::get<records::ScheduledLesson>(occurrence->lesson).schedule_id, *c.found);
    }
  }
  // Max has no cached plan, so nothing is found.
  EXPECT_FALSE(lesson_timeline(*ledger, kMax, {"now", "2025-03-10T07:45:00Z", std::nullopt}));
}

TEST(ScanLessonRecords, TheFirstOfTheLessonThatHasBegun) {
  const time::Instant t0{std::chrono::seconds{1'741'593'600}};
  const records::Lesson a = records::ScheduledLesson{"a", "x"};
  const records::Lesson b = records::ScheduledLesson{"b", "x"};
  // Lesson a begins one minute after t0. Lesson b appears twice, once from one minute before t0
  // and once from t0.
  const std::vector<LessonOccurrence> list = {{"1", a, nullptr, t0 + 1min, t0 + 1h},
                                              {"2", b, nullptr, t0 - 1min, t0 + 1h},
                                              {"3", b, nullptr, t0, t0 + 2h}};
  // Lesson a has not begun at t0. At t0 + 1min it has, because beginning exactly at now counts.
  EXPECT_FALSE(scan_lesson_records(list, a, t0));
  EXPECT_EQ(scan_lesson_records(list, a, t0 + 1min)->class_id, "1");
  // Both b occurrences have begun, and the first in list order ("2") wins.
  EXPECT_EQ(scan_lesson_records(list, b, t0)->class_id, "2");
  EXPECT_FALSE(scan_lesson_records(list, records::AdhocLesson{"x"}, t0));
}

}  // namespace
}  // namespace vantoro::service
