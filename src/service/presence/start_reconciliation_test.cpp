// The start-up reconciliation on its own: what it loads, what it makes of the participation the last run left
// and of the console at the start, and what it saves. A ledger on the same fake clock plays the last run; its
// lessons.json loses the alive mark, so that the start (after an hour of uptime) reconstructs no gaps and
// only the loading and the hand-over are seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "service/lessons/accounts.h"
#include "service/presence/clock.h"
#include "service/presence/ledger.h"
#include "service/presence/ledger_fixture.h"
#include "service/presence/ledger_tick.h"
#include "service/presence/reconcile.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using testkit::kLena;
using testkit::kLenaSid;
using vantoro::testing::read_or_empty;

const std::string kToken(64, 'd');

class StartReconciliation : public testkit::LedgerTest {
 protected:
  // The last run: Lena signed in on this computer, her plan with two Monday lessons, and Lena at the console.
  void SetUp() override {
    ASSERT_TRUE(
        platform::write_file(kDeviceTokensFile, R"({")" + std::string(kLena) + R"(":")" + kToken + R"("})"));
    ledger_open_logbook(*ledger, kLena);
    ledger_store_plan(*ledger, kLena, testkit::two_monday_lessons());
    ledger_bind_account(*ledger, kLenaSid, kLena, true);
    console(std::string(kLenaSid));
  }

  // Ends the last run after AWAY and starts the service again.
  std::shared_ptr<Ledger> restart(std::chrono::milliseconds away) {
    {
      std::lock_guard lock(ledger->mutex);
      ledger->state.saved.alive.reset();
      EXPECT_TRUE(platform::write_file(kLessonsFile, json::to_string(ledger->state.saved)));
    }
    ledger.reset();
    clock.advance(away);
    return reconcile_at_start(clock, *registry);
  }

  static records::Saved saved() {
    auto parsed = json::from_text<records::Saved>(read_or_empty(kLessonsFile));
    EXPECT_TRUE(parsed.ok()) << parsed.message();
    return parsed.value_or(records::Saved{});
  }

  static std::size_t start_lines(std::string_view account) {
    std::size_t count = 0;
    for (const std::string& line :
         vantoro::testing::lines_of(read_or_empty(testkit::logbook_path(account)))) {
      if (line.find(R"("start":{)") != std::string::npos) ++count;
    }
    return count;
  }

  std::string rule_of(const std::optional<LessonOccurrence>& start) {
    return start ? std::get<records::ScheduledLesson>(start->lesson).schedule_id : "";
  }
};

TEST_F(StartReconciliation, LoadsTokensPlansAndLessonsAndSavesThemWithAFreshAliveMark) {
  ledger_lesson_settings(*ledger, kLena, {{"c", false}}, true);
  const std::size_t starts_before = start_lines(kLena);

  const auto started = restart(5min);
  EXPECT_EQ(device_token_for(*started, kLena), kToken);
  EXPECT_TRUE(account_registered(*started, kLena));
  EXPECT_EQ(start_lines(kLena), starts_before + 1);
  EXPECT_TRUE(plan_for_student(*started, kLena).has_value());
  EXPECT_EQ(plan_class_ids(*started, kLena), std::vector<std::string>{"c"});
  EXPECT_EQ(ledger_auto_join_setting(*started, kLena).auto_join, (std::map<std::string, bool>{{"c", false}}));
  // Automatic joining is off for the class: nobody takes part, and the timer has nothing to start.
  EXPECT_FALSE(ledger_flag(*started));
  EXPECT_FALSE(pending_lesson_start(*started));

  const records::Saved now_saved = saved();
  ASSERT_TRUE(now_saved.alive);
  EXPECT_EQ(now_saved.alive->at, std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.wall_now()));
  EXPECT_EQ(now_saved.alive->boot, started->boot);
  EXPECT_EQ(now_saved.alive->boot, read_boot_id(*registry));
  EXPECT_EQ(now_saved.alive->mono, static_cast<std::uint64_t>(clock.tick_count().count()));
  EXPECT_EQ(now_saved.settings.count(std::string(kLena)), 1u);
}

TEST_F(StartReconciliation, StateFilesThatDoNotReadGiveEmptyInputsAndTheStartGoesOn) {
  const struct {
    std::string_view file;
    std::string text;
  } cases[] = {
      {kLessonsFile, "{"},
      {kLessonsFile, R"({"current":7})"},
      {kPlansFile, read_or_empty(kPlansFile) + "x"},
      {kDeviceTokensFile, "[]"},
  };
  const std::string plans = read_or_empty(kPlansFile);
  const std::string tokens = read_or_empty(kDeviceTokensFile);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.text);
    ASSERT_TRUE(platform::write_file(kPlansFile, plans));
    ASSERT_TRUE(platform::write_file(kDeviceTokensFile, tokens));
    ASSERT_TRUE(platform::write_file(c.file, c.text));
    const auto started = reconcile_at_start(clock, *registry);
    EXPECT_EQ(plan_for_student(*started, kLena).has_value(), c.file != kPlansFile);
    EXPECT_EQ(device_token_for(*started, kLena).has_value(), c.file != kDeviceTokensFile);
    // Lessons.json is written again whole, with the alive mark.
    EXPECT_TRUE(saved().alive);
  }
}

TEST_F(StartReconciliation, ALessonThatEndedMeanwhileEndsAtItsEndAndTheNextOneIsJoinedForTheTimer) {
  ledger_tick(*ledger);
  ASSERT_EQ(rule_of(pending_lesson_start(*ledger)), "first");

  // Back at 08:45: the first lesson ended at 08:30, the second runs.
  const auto started = restart(45min);
  const auto all = facts(kLena);
  const auto first_end = std::ranges::find_if(all, [&](const json::Value& fact) {
    return text_of(fact, "kind") == "participation" && text_of(fact, "end_reason") == "lesson_end";
  });
  ASSERT_NE(first_end, all.end());
  EXPECT_EQ(text_of(*first_end, "to"), "2025-03-10T08:30:00.000Z");
  EXPECT_EQ(text_of(*first_end->find("lesson"), "schedule_id"), "first");

  const auto summary = ledger_current_summary(*started);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->student, kLena);
  EXPECT_TRUE(summary->automatic);
  EXPECT_EQ(summary->lesson,
            (records::Lesson{records::ScheduledLesson{"second", "2025-03-10T08:30:00.000Z"}}));
  EXPECT_EQ(rule_of(pending_lesson_start(*started)), "second");
  const records::Saved now_saved = saved();
  ASSERT_TRUE(now_saved.current);
  EXPECT_EQ(now_saved.current->fact.id, text_of(all.back(), "id"));
  EXPECT_EQ(text_of(all.back(), "reason"), "auto");
}

TEST_F(StartReconciliation, TheConsoleAtTheStartDecidesWhetherTheParticipationIsIdle) {
  const struct {
    std::string name;
    bool session;  // a console session exists
    std::optional<std::string> sid;
    bool idle;
  } cases[] = {
      {"Lena signed in", true, std::string(kLenaSid), false},
      {"nobody signed in", true, std::nullopt, true},
      {"no console session", false, std::nullopt, true},
  };
  // 10:00, after Monday's lessons: only the live lesson counts.
  clock.advance(2h);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ledger = std::make_unique<Ledger>("7", AccountsState(clock, *registry), load_clock_reference("7", clock));
    ledger_open_logbook(*ledger, kLena);
    ledger_switch_lesson(*ledger, kLena, records::AdhocLesson{"live-" + c.name}, std::nullopt, now() + 30min);
    console(c.sid);
    if (!c.session) std::filesystem::remove(root.path() + "/session/console.json");

    const auto started = restart(1min);
    ASSERT_TRUE(ledger_flag(*started));
    const records::Saved now_saved = saved();
    ASSERT_TRUE(now_saved.current);
    EXPECT_EQ(now_saved.idle.has_value(), c.idle);
    ASSERT_EQ(now_saved.current->idle.has_value(), c.idle);
    if (!c.idle) continue;
    EXPECT_EQ(now_saved.current->idle->reason, "signed_out");
    EXPECT_EQ(now_saved.idle->since, clock_now(*started->clock));
    const auto all = facts(kLena);
    EXPECT_EQ(text_of(all.back(), "kind"), "device_idle");
    EXPECT_EQ(text_of(all.back(), "to"), "");
  }
}

}  // namespace
}  // namespace vantoro::service
