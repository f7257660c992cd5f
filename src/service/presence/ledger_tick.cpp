/*
 * Runs the periodic steps that keep the ledger moving between entry points. A tick records a
 * window during which the clock was wrong, works out the console account, runs the automatic join
 * over the planned lessons since the scheduled mark, and hands a newly current planned lesson to
 * the timer thread. Each lock is taken on its own or in the documented order: the ledger lock
 * before the plans lock, with the accounts and pending-start locks held alone. Device events tick
 * first and only then apply their state change under the ledger lock.
 */
#include "service/presence/ledger_tick.h"

#include <algorithm>
#include <chrono>

#include "service/lessons/auto_join.h"
#include "service/lessons/device_state.h"
#include "service/runtime/service_log.h"

namespace vantoro::service {
namespace {

// The scan never reaches further back than one week, however old the scheduled mark is.
constexpr std::chrono::hours kLookBack{24 * 7};

void record_wrong_clock(Ledger& ledger, const WrongClockWindow& window) {
  log_info("[clock] Die Uhr war seit dem Start falsch: keine Aufzeichnung.");
  std::lock_guard lock(ledger.mutex);
  const time::Instant now = clock_now(*ledger.clock);
  // Moves the scan's starting mark to now, so planned lessons from the span with a wrong clock are
  // not scanned by later ticks.
  ledger.state.saved.scheduled = now;
  records::Fact fact =
      new_fact(ledger.state, std::nullopt, records::FactKind::NoRecord, "implausible_time", window.from);
  // The max() keeps the fact from closing before it opens when the window's end lies before its
  // start.
  close_fact_at(fact, std::max(window.from, window.to));
  save_lessons_locked(ledger);
  append_entries_locked(ledger, {LedgerEntry{std::nullopt, std::move(fact)}});
}

std::optional<std::string> tick_console_account(Ledger& ledger) {
  std::lock_guard lock(ledger.accounts_mutex);
  return console_account(ledger.accounts, console_user_sid());
}

std::optional<LessonOccurrence> auto_join_step(Ledger& ledger, const std::optional<std::string>& account) {
  std::lock_guard lock(ledger.mutex);
  const time::Instant now = clock_now(*ledger.clock);
  std::vector<LessonOccurrence> occurrences;
  if (account) {
    std::lock_guard plans_lock(ledger.plans_mutex);
    // Ledger lock before plans lock, as the documented order requires. Without a console account
    // the occurrences stay empty, but auto_join_tick still runs.
    occurrences = lessons_since_scheduled(ledger.plans, *account, ledger.state.saved.scheduled, now);
  }
  const auto before = current_lesson_summary(ledger.state);
  const LedgerEntries entries = auto_join_tick(ledger.state, account, occurrences, now);
  // The before and after summaries are compared, so a start is reported only when the current
  // lesson changed during this tick.
  const auto start = detect_lesson_start(before, current_lesson_summary(ledger.state), occurrences);
  if (!entries.empty()) {
    save_lessons_locked(ledger);
    append_entries_locked(ledger, entries);
  }
  return start;
}

}  // namespace

void ledger_tick(Ledger& ledger) {
  // A wrong-clock window is recorded first, so its reset of the scheduled mark applies to this
  // tick's scan.
  if (auto window = take_wrong_clock_window(*ledger.clock)) record_wrong_clock(ledger, *window);
  const std::optional<std::string> account = tick_console_account(ledger);
  if (auto start = auto_join_step(ledger, account)) {
    // Taken only after auto_join_step has released the ledger lock, so this lock is always held
    // alone. A start not yet taken is overwritten.
    std::lock_guard lock(ledger.pending_start_mutex);
    ledger.pending_start = std::move(start);
  }
}

void ledger_refresh_alive_mark(Ledger& ledger, std::chrono::milliseconds max_age) {
  std::lock_guard lock(ledger.mutex);
  const records::Saved& saved = ledger.state.saved;
  // After the stop was recorded the mark stays at the stop.
  if (!saved.current || saved.stopped) return;
  if (saved.alive && saved.alive->mono) {
    const std::uint64_t tick = tick_count_ms(ledger.clock->system);
    const std::uint64_t mark = *saved.alive->mono;
    // Example: with max_age 60 s and a mark at 100 000 ms, a tick of 159 999 skips the save, while
    // 160 000 saves. A tick below the mark always saves.
    if (tick >= mark && tick - mark < static_cast<std::uint64_t>(max_age.count())) return;
  }
  save_lessons_locked(ledger);
}

void ledger_device_event(Ledger& ledger, DeviceEvent event) {
  // ledger_tick takes the ledger lock itself and std::mutex is not recursive, so the tick has to
  // run before the lock below is taken.
  ledger_tick(ledger);
  std::lock_guard lock(ledger.mutex);
  const time::Instant now = clock_now(*ledger.clock);
  const LedgerEntries entries = apply_device_state_event(ledger.state, event, now);
  save_lessons_locked(ledger);
  if (!entries.empty()) append_entries_locked(ledger, entries);
}

std::vector<LessonOccurrence> lessons_since_scheduled(const PlanCache& plans, std::string_view account,
                                                      std::optional<time::Instant> scheduled,
                                                      time::Instant now) {
  // checked_add guards the subtraction. If now - 7 days cannot be represented, the earliest
  // instant is used instead.
  const time::Instant earliest = time::checked_add(now, -kLookBack).value_or(time::kEarliestInstant);
  // A missing mark or a mark in the future starts the scan at now. For example, a mark 10 days old
  // starts it at now - 7 days.
  const time::Instant from = std::clamp(scheduled.value_or(now), earliest, now);
  const auto found = plans.find(account);
  if (found == plans.end()) return {};
  return plan_occurrences(found->second, from, now);
}

std::optional<LessonOccurrence> detect_lesson_start(const std::optional<CurrentLessonSummary>& before,
                                                    const std::optional<CurrentLessonSummary>& after,
                                                    const std::vector<LessonOccurrence>& occurrences) {
  if (!after) return std::nullopt;
  if (before && before->lesson == after->lesson) return std::nullopt;
  const auto found = std::find_if(occurrences.begin(), occurrences.end(),
                                  [&](const LessonOccurrence& o) { return o.lesson == after->lesson; });
  // A lesson that became current but is not among the scanned occurrences, such as an ad-hoc
  // lesson, starts nothing.
  if (found == occurrences.end()) return std::nullopt;
  return *found;
}

}  // namespace vantoro::service
