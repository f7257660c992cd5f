/*
 * Keeps the lesson ledger and the locks around it. The entry points that change lesson state take
 * mutex, read the ledger clock, let a lesson-state function produce entries, and pass them to
 * finish_step, which saves the lessons file and appends the entries to logbooks. Account data sits
 * under accounts_mutex, cached plans under plans_mutex, the time-change mark under
 * time_change_mutex and the pending start under pending_start_mutex. Appending takes
 * accounts_mutex while mutex is held. Plan class ids are read under plans_mutex before mutex is
 * taken.
 */
#include "service/presence/ledger.h"

#include <algorithm>
#include <chrono>

#include "platform/clock.h"
#include "platform/files.h"
#include "service/lessons/device_state.h"
#include "service/lessons/lesson_time.h"
#include "service/presence/device_tokens.h"
#include "service/runtime/state_dir.h"
#include "service/runtime/state_file.h"
#include "shared/json/json.h"
#include "shared/time/text.h"

namespace vantoro::service {
namespace {

// A leave this close to the lesson's end counts as the lesson's end.
constexpr std::int64_t kLeaveAtEndSeconds = 10;
// A smaller difference between the expected and the set system time is the clock's own drift.
constexpr std::int64_t kClockJumpMs = 2000;

// The ledger clock is anchored at a reference taken now: the wall time as nanoseconds and the tick
// count in milliseconds.
std::unique_ptr<Clock> clock_from_now(platform::Clock& system) {
  const records::Reference now{std::chrono::time_point_cast<std::chrono::nanoseconds>(system.wall_now()),
                               tick_count_ms(system), "", true};
  return std::make_unique<Clock>(system, now);
}

// Reads the platform clock directly, not the ledger Clock that clock_now uses.
time::Instant system_now(platform::Clock& system) {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(system.wall_now());
}

// Always saves the lessons file after each step; WithEntries saves only when the step produced
// entries.
enum class Save { Always, WithEntries };

// The rest of an entry point's shape, with the ledger lock held.
void finish_step(Ledger& ledger, const LedgerEntries& entries, Save save) {
  // The file is saved first; entries are appended only when there are any, and appending also
  // wakes the logbook upload.
  if (save == Save::Always || !entries.empty()) save_lessons_locked(ledger);
  if (!entries.empty()) append_entries_locked(ledger, entries);
}

// The sign-in reaches the accounts part and the wake-ups through the ledger it keeps alive.
class LedgerSignIn final : public SignInSystem {
 public:
  // Holding a shared_ptr keeps the ledger alive as long as this sign-in object exists.
  explicit LedgerSignIn(std::shared_ptr<Ledger> ledger) : ledger_(std::move(ledger)) {}

  // Only hands out the mutex; locking it is left to the caller.
  std::mutex& sign_in_lock() override { return ledger_->sign_in_mutex; }
  std::optional<std::string> device_token_for(std::string_view account) override {
    return service::device_token_for(*ledger_, account);
  }
  void store_device_token(std::string_view account, const std::string& device_token) override {
    // service::store_device_token needs the accounts lock held, so it is taken here.
    std::lock_guard lock(ledger_->accounts_mutex);
    service::store_device_token(ledger_->accounts, account, device_token);
  }
  void wake_logbook_upload() override { ledger_->logbook_upload_wake.notify(); }
  void wake_plan_refresh() override { ledger_->plan_refresh_wake.notify(); }

 private:
  std::shared_ptr<Ledger> ledger_;
};

}  // namespace

Ledger::Ledger()
    : accounts(platform::system_clock(), platform::system_registry()),
      clock(clock_from_now(platform::system_clock())),
      time_change{system_now(platform::system_clock()), tick_count_ms(platform::system_clock())} {}

// this->clock names the member, which is already filled by this point; the parameter of the same
// name has been moved from. This relies on clock being declared before time_change.
Ledger::Ledger(std::string boot, AccountsState accounts, std::unique_ptr<Clock> clock, LedgerState state,
               PlanCache plans)
    : boot(std::move(boot)),
      state(std::move(state)),
      plans(std::move(plans)),
      accounts(std::move(accounts)),
      clock(std::move(clock)),
      time_change{system_now(this->clock->system), tick_count_ms(this->clock->system)} {}

void save_lessons_locked(Ledger& ledger) {
  platform::Clock& system = ledger.clock->system;
  // Each save refreshes the alive mark (wall time, boot, tick) in the saved state before writing.
  ledger.state.saved.alive = records::Alive{system_now(system), ledger.boot, tick_count_ms(system)};
  // Without a state directory nothing is written, but the alive mark in memory has already
  // changed.
  if (!ensure_state_dir()) return;
  (void)save_lessons_file(ledger.state.saved);
}

// Called with mutex held, and takes accounts_mutex inside it. Entries without an account go to
// append_facts_to_logbook. A single notify follows the whole batch.
void append_entries_locked(Ledger& ledger, const LedgerEntries& entries) {
  std::lock_guard lock(ledger.accounts_mutex);
  for (const LedgerEntry& entry : entries) {
    if (entry.account) {
      append_logbook(ledger.accounts, *entry.account, entry.entry);
    } else {
      append_facts_to_logbook(ledger.accounts, entry.entry);
    }
  }
  ledger.logbook_upload_wake.notify();
}

bool ledger_confirm_lesson(Ledger& ledger, std::string_view student, const records::Lesson& lesson,
                           time::Instant ends_at) {
  std::lock_guard lock(ledger.mutex);
  // The file is saved even when the confirmation changes nothing; the result comes from
  // confirm_current_lesson.
  const bool current = confirm_current_lesson(ledger.state, student, lesson, ends_at);
  finish_step(ledger, {}, Save::Always);
  return current;
}

void ledger_switch_lesson(Ledger& ledger, std::string_view student, const records::Lesson& lesson,
                          std::optional<time::Instant> start, time::Instant end) {
  std::lock_guard lock(ledger.mutex);
  const time::Instant now = clock_now(*ledger.clock);
  finish_step(ledger, switch_lesson(ledger.state, student, lesson, false, start, end, now), Save::Always);
}

bool ledger_auto_join(Ledger& ledger, std::string_view student, const records::Lesson& lesson,
                      time::Instant start, time::Instant end, const std::optional<std::string>& class_id) {
  std::lock_guard lock(ledger.mutex);
  const time::Instant now = clock_now(*ledger.clock);
  // Auto-join is permitted only with a class id whose setting is on for the student; without a
  // class id it is false.
  const bool permission = class_id && auto_join_enabled(ledger.state, student, *class_id);
  AutoJoinResult result = auto_join_lesson(ledger.state, student, lesson, start, end, permission, now);
  // The lessons file is written only when joining produced entries.
  finish_step(ledger, result.entries, Save::WithEntries);
  return result.joined;
}

void ledger_record_decision(Ledger& ledger, std::string_view student, const records::Lesson& lesson,
                            std::string_view decision, std::optional<time::Instant> start,
                            time::Instant ends_at) {
  std::lock_guard lock(ledger.mutex);
  const time::Instant now = clock_now(*ledger.clock);
  finish_step(ledger, record_lesson_decision(ledger.state, student, lesson, decision, start, ends_at, now),
              Save::Always);
}

void ledger_retract_decision(Ledger& ledger, std::string_view student, const records::Lesson& lesson) {
  std::lock_guard lock(ledger.mutex);
  const time::Instant now = clock_now(*ledger.clock);
  // The lesson is forgotten first; its decisions are then taken, and their entries are saved and
  // appended.
  forget_known_lesson(ledger.state, student, lesson);
  finish_step(ledger, take_lesson_decisions(ledger.state, student, lesson, now), Save::Always);
}

void ledger_leave_lesson(Ledger& ledger) {
  std::lock_guard lock(ledger.mutex);
  const time::Instant now = clock_now(*ledger.clock);
  LedgerEntries entries;
  // With no current lesson nothing ends, but the lessons file is still saved.
  if (const auto& current = ledger.state.saved.current) {
    const time::Instant ends_at = current->ends_at;
    // The lesson is remembered as left only when the current fact names one.
    if (current->fact.lesson)
      remember_left_lesson(ledger.state, current->student, *current->fact.lesson, ends_at, now);
    // If whole_seconds_between gives 5, within kLeaveAtEndSeconds, the participation ends at
    // ends_at as a lesson end. If it gives 60, it ends at now with 'left'.
    entries = whole_seconds_between(now, ends_at) > kLeaveAtEndSeconds
                  ? end_participation(ledger.state, now, "left")
                  : end_participation(ledger.state, ends_at, reasons::kLessonEnd);
  }
  finish_step(ledger, entries, Save::Always);
}

bool ledger_end_by_teacher(Ledger& ledger, std::string_view student, const records::Lesson& lesson) {
  std::lock_guard lock(ledger.mutex);
  const time::Instant now = clock_now(*ledger.clock);
  const LedgerEntries entries = end_lesson_by_teacher(ledger.state, student, lesson, now);
  finish_step(ledger, entries, Save::Always);
  // True only when ending produced entries.
  return !entries.empty();
}

void ledger_emergency_stop(Ledger& ledger) {
  std::lock_guard lock(ledger.mutex);
  const time::Instant now = clock_now(*ledger.clock);
  finish_step(ledger, end_participation(ledger.state, now, "emergency_stop"), Save::Always);
}

void ledger_service_stop(Ledger& ledger) {
  std::lock_guard lock(ledger.mutex);
  const time::Instant now = clock_now(*ledger.clock);
  // The state is saved even when nothing was open to close.
  finish_step(ledger, close_on_service_stop(ledger.state, now), Save::Always);
}

void ledger_protection_lapse(Ledger& ledger, UiState ui, std::optional<time::Instant> unresponsive_since,
                             bool browser_gap) {
  ProtectionStatus status;
  status.browser_gap = browser_gap;
  switch (ui) {
    case UiState::Responsive:
      status.app = ProtectionStatus::App::Running;
      break;
    case UiState::Unresponsive:
      status.app = ProtectionStatus::App::Unresponsive;
      // A missing unresponsive_since becomes the default Instant rather than staying empty.
      status.unresponsive_since = unresponsive_since.value_or(time::Instant{});
      break;
    case UiState::Gone:
      status.app = ProtectionStatus::App::Closed;
      break;
  }
  // The status is built before the lock is taken, since only the lapse record needs the lock.
  std::lock_guard lock(ledger.mutex);
  const time::Instant now = clock_now(*ledger.clock);
  // A lapse that produces no entries writes nothing.
  finish_step(ledger, record_protection_lapse(ledger.state, status, now), Save::WithEntries);
}

void ledger_lesson_settings(Ledger& ledger, std::string_view student,
                            const std::map<std::string, bool>& auto_join, std::optional<bool> signed_in) {
  // Class ids are read under plans_mutex before mutex is taken, so the two locks are not held
  // together here.
  const std::vector<std::string> class_ids = plan_class_ids(ledger, student);
  std::lock_guard lock(ledger.mutex);
  finish_step(ledger, apply_lesson_settings(ledger.state, student, auto_join, signed_in, class_ids),
              Save::Always);
}

void ledger_store_plan(Ledger& ledger, std::string_view account, records::StudentSnapshot plan) {
  // The digest is made from the plan before the plan is moved into the cache.
  json::Value digest = index_plan(plan);
  bool changed = false;
  {
    std::lock_guard lock(ledger.plans_mutex);
    // save_plans reports whether the cache changed; an unchanged plan ends here without entries or
    // a save.
    changed = save_plans(ledger.plans, account, std::move(plan));
  }
  if (!changed) return;
  {
    std::lock_guard lock(ledger.mutex);
    // Built in place, member by member: through an initializer list or a moved temporary GCC's release build
    // warns of the digest's variant, and clang 14 cannot emplace an aggregate from its members.
    LedgerEntries entries;
    LedgerEntry& entry = entries.emplace_back();
    entry.account = std::string(account);
    entry.entry = records::PlanEntry{std::move(digest)};
    finish_step(ledger, entries, Save::Always);
  }
  // mutex is released before the class ids are read again and is then retaken, so another step may
  // run in between.
  const std::vector<std::string> class_ids = plan_class_ids(ledger, account);
  std::lock_guard lock(ledger.mutex);
  finish_step(ledger, refresh_lesson_settings(ledger.state, account, class_ids), Save::WithEntries);
}

void ledger_time_change(Ledger& ledger) {
  platform::Clock& system = ledger.clock->system;
  const time::Instant now = system_now(system);
  const std::uint64_t tick = tick_count_ms(system);
  time::Instant expected{};
  {
    std::lock_guard lock(ledger.time_change_mutex);
    // A tick count below the mark gives zero elapsed rather than a wrapped unsigned difference.
    const std::uint64_t elapsed = tick >= ledger.time_change.tick_ms ? tick - ledger.time_change.tick_ms : 0;
    // The expected time is the last wall time plus the ticks since then; an overflow is capped at
    // kLatestInstant.
    expected = time::checked_add(ledger.time_change.system, std::chrono::milliseconds(elapsed))
                   .value_or(time::kLatestInstant);
    // The mark moves to now on every call, so each jump is measured from the previous notification
    // and reported once.
    ledger.time_change = TimeChangeMark{now, tick};
  }
  const auto jump = std::chrono::duration_cast<std::chrono::milliseconds>(now - expected).count();
  // For example, a mark of 08:00:00 at tick 1000 and a call at tick 61000 with wall time 08:01:05
  // give an expected 08:01:00 and a jump of 5000 ms, so the change is recorded. Differences under
  // 2000 ms either way are ignored.
  if (jump > -kClockJumpMs && jump < kClockJumpMs) return;
  records::ClockChange change{time::format_time_text(expected), time::format_time_text(now)};
  std::lock_guard lock(ledger.mutex);
  // The entry has no account, so append_entries_locked passes it to append_facts_to_logbook.
  finish_step(ledger, {LedgerEntry{std::nullopt, std::move(change)}}, Save::Always);
}

std::vector<std::string> plan_class_ids(Ledger& ledger, std::string_view account) {
  std::lock_guard lock(ledger.plans_mutex);
  std::vector<std::string> ids;
  const auto found = ledger.plans.find(account);
  // An account with no cached plan gives an empty list.
  if (found == ledger.plans.end()) return ids;
  for (const records::Class& c : found->second.classes) ids.push_back(c.id);
  return ids;
}

// True while the saved state holds a current lesson.
bool ledger_flag(Ledger& ledger) {
  std::lock_guard lock(ledger.mutex);
  return ledger.state.saved.current.has_value();
}

std::optional<CurrentLessonSummary> ledger_current_summary(Ledger& ledger) {
  std::lock_guard lock(ledger.mutex);
  return current_lesson_summary(ledger.state);
}

LessonChoices ledger_auto_join_setting(Ledger& ledger, std::string_view student) {
  std::lock_guard lock(ledger.mutex);
  return auto_join_setting(ledger.state, student);
}

std::optional<json::Value> plan_for_student(Ledger& ledger, std::string_view account) {
  std::lock_guard lock(ledger.plans_mutex);
  const auto found = ledger.plans.find(account);
  if (found == ledger.plans.end()) return std::nullopt;
  // The plan is converted while plans_mutex is held, and the caller gets a separate JSON value.
  return json::to_value(found->second);
}

std::optional<LessonOccurrence> scan_lesson_records(const std::vector<LessonOccurrence>& occurrences,
                                                    const records::Lesson& lesson, time::Instant now) {
  // Takes the first occurrence in vector order that is for LESSON and has started by NOW, not the
  // one closest to NOW.
  const auto found = std::find_if(occurrences.begin(), occurrences.end(), [&](const LessonOccurrence& o) {
    return o.lesson == lesson && o.start <= now;
  });
  if (found == occurrences.end()) return std::nullopt;
  return *found;
}

std::optional<LessonOccurrence> lesson_timeline(Ledger& ledger, std::string_view account,
                                                const records::LessonRef& ref) {
  // Both the schedule id and the scheduled start are required; an unparsable start also gives
  // none.
  if (!ref.schedule_id || !ref.scheduled_start_at) return std::nullopt;
  const auto start = time::parse_timestamp(*ref.scheduled_start_at);
  if (!start) return std::nullopt;
  // The start is parsed and written again with format_time_text, so the key holds that form rather
  // than the ref's own text.
  const records::Lesson key = records::ScheduledLesson{*ref.schedule_id, time::format_time_text(*start)};
  const time::Instant now = clock_now(*ledger.clock);
  std::lock_guard lock(ledger.plans_mutex);
  const auto found = ledger.plans.find(account);
  if (found == ledger.plans.end()) return std::nullopt;
  return scan_lesson_records(plan_occurrences(found->second, now, now), key, now);
}

void ledger_open_logbook(Ledger& ledger, std::string_view account) {
  std::lock_guard lock(ledger.accounts_mutex);
  ensure_logbook_open(ledger.accounts, account);
}

TokenStatus token_status(Ledger& ledger, std::string_view account,
                         const std::optional<std::string>& device_token) {
  const auto stored = device_token_for(ledger, account);
  // The second flag is true only when a token is stored and the given one equals it; no given
  // token gives false.
  return TokenStatus{stored.has_value(), stored && device_token && *stored == *device_token};
}

bool account_registered(Ledger& ledger, std::string_view account) {
  std::lock_guard lock(ledger.accounts_mutex);
  // An account counts as registered when it has an open logbook, not merely a device token.
  return ledger.accounts.logbooks.contains(account);
}

std::optional<std::string> device_token_for(Ledger& ledger, std::string_view account) {
  std::lock_guard lock(ledger.accounts_mutex);
  const auto found = ledger.accounts.device_tokens.find(account);
  if (found == ledger.accounts.device_tokens.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> account_for_sid(Ledger& ledger, std::string_view sid) {
  std::lock_guard lock(ledger.accounts_mutex);
  const auto& bound = ledger.accounts.users.accounts;
  const auto found = bound.find(std::string(sid));
  if (found == bound.end()) return std::nullopt;
  return found->second;
}

std::vector<std::pair<std::string, std::string>> enrolled_accounts(Ledger& ledger) {
  std::lock_guard lock(ledger.accounts_mutex);
  // The token pairs are copied while accounts_mutex is held.
  return {ledger.accounts.device_tokens.begin(), ledger.accounts.device_tokens.end()};
}

void ledger_bind_account(Ledger& ledger, std::string_view sid, std::string_view account, bool signed_in) {
  std::lock_guard lock(ledger.accounts_mutex);
  bind_account_to_console_user(ledger.accounts.users, sid, account, signed_in);
}

std::unique_ptr<SignInSystem> ledger_sign_in(std::shared_ptr<Ledger> ledger) {
  return std::make_unique<LedgerSignIn>(std::move(ledger));
}

std::optional<LessonOccurrence> pending_lesson_start(Ledger& ledger) {
  std::lock_guard lock(ledger.pending_start_mutex);
  // Takes the pending start and leaves none, so each pending start reaches only one caller.
  return std::exchange(ledger.pending_start, std::nullopt);
}

}  // namespace vantoro::service
