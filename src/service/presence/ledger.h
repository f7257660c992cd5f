#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/registry.h"
#include "service/lessons/accounts.h"
#include "service/lessons/auto_join.h"
#include "service/lessons/device_event.h"
#include "service/lessons/lesson_poll.h"
#include "service/lessons/lesson_state.h"
#include "service/lessons/participation.h"
#include "service/lessons/plan_cache.h"
#include "service/presence/clock.h"
#include "service/presence/lessons_file.h"
#include "service/presence/logbook.h"
#include "service/runtime/stop_signal.h"
#include "service/session/timer.h"
#include "shared/json/value.h"
#include "shared/records/ledger_records.h"
#include "shared/records/lesson_ref.h"
#include "shared/records/plan.h"
#include "shared/time/instant.h"

namespace vantoro::service {

// The system time and tick count last seen by the time-change detector.
struct TimeChangeMark {
  time::Instant system{};
  std::uint64_t tick_ms = 0;
};

// The presence ledger: lessons, presence facts, plans, logbooks and the clock. Lock order: the ledger lock
// (`mutex`) before the plans lock, the accounts lock and the clock's locks; nothing takes the ledger lock
// while holding one of those. The time-change and pending-start locks are only ever held alone.
struct Ledger {
  // An empty ledger on the machine's clock and registry, as the dispatcher's tests use it.
  Ledger();
  Ledger(std::string boot, AccountsState accounts, std::unique_ptr<Clock> clock, LedgerState state = {},
         PlanCache plans = {});

  // BootId as the start-up read it.
  std::string boot;

  // The ledger lock: lessons.json's record and the runtime lesson state.
  std::mutex mutex;
  LedgerState state;

  std::mutex plans_mutex;
  PlanCache plans;

  std::mutex accounts_mutex;
  AccountsState accounts;
  std::unique_ptr<Clock> clock;

  std::mutex time_change_mutex;
  TimeChangeMark time_change;

  // A planned lesson that has just become current, for the timer thread to start.
  std::mutex pending_start_mutex;
  std::optional<LessonOccurrence> pending_start;

  // Sign-ins run one at a time.
  std::mutex sign_in_mutex;

  // Wakes the lesson status poll so that it asks the backend now.
  WakeSignal lesson_poll_wake;
  // Wakes the logbook upload after lines were appended.
  WakeSignal logbook_upload_wake;
  // Wakes the plan refresh after a sign-in.
  WakeSignal plan_refresh_wake;
};

struct TokenStatus {
  bool registered = false;
  bool same_token = false;
};

// Changing entry points: each applies one lesson step under the ledger lock, saves lessons.json and appends
// what the step produced.
bool ledger_confirm_lesson(Ledger& ledger, std::string_view student, const records::Lesson& lesson,
                           time::Instant ends_at);
void ledger_switch_lesson(Ledger& ledger, std::string_view student, const records::Lesson& lesson,
                          std::optional<time::Instant> start, time::Instant end);
// True when the student was joined; without CLASS_ID the automatic join is not permitted.
bool ledger_auto_join(Ledger& ledger, std::string_view student, const records::Lesson& lesson,
                      time::Instant start, time::Instant end, const std::optional<std::string>& class_id);
void ledger_record_decision(Ledger& ledger, std::string_view student, const records::Lesson& lesson,
                            std::string_view decision, std::optional<time::Instant> start,
                            time::Instant ends_at);
void ledger_retract_decision(Ledger& ledger, std::string_view student, const records::Lesson& lesson);
void ledger_leave_lesson(Ledger& ledger);
// True when the current participation ended.
bool ledger_end_by_teacher(Ledger& ledger, std::string_view student, const records::Lesson& lesson);
void ledger_emergency_stop(Ledger& ledger);
void ledger_service_stop(Ledger& ledger);
// During a lesson: the desktop application's state (UNRESPONSIVE_SINCE set for Unresponsive) and
// whether a browser runs without protection.
void ledger_protection_lapse(Ledger& ledger, UiState ui, std::optional<time::Instant> unresponsive_since,
                             bool browser_gap);
void ledger_lesson_settings(Ledger& ledger, std::string_view student,
                            const std::map<std::string, bool>& auto_join, std::optional<bool> signed_in);
void ledger_store_plan(Ledger& ledger, std::string_view account, records::StudentSnapshot plan);
// The system clock was set: a jump of 2 s or more becomes a "clock" entry in every open logbook.
void ledger_time_change(Ledger& ledger);

// The class ids of the account's cached plan, in its order.
std::vector<std::string> plan_class_ids(Ledger& ledger, std::string_view account);

// Queries, each a copy under one lock.
bool ledger_flag(Ledger& ledger);
std::optional<CurrentLessonSummary> ledger_current_summary(Ledger& ledger);
LessonChoices ledger_auto_join_setting(Ledger& ledger, std::string_view student);
std::optional<json::Value> plan_for_student(Ledger& ledger, std::string_view account);
// The planned lesson REF names when it has begun and not ended by now; none for an ad-hoc reference.
std::optional<LessonOccurrence> lesson_timeline(Ledger& ledger, std::string_view account,
                                                const records::LessonRef& ref);
// The first occurrence of LESSON that has begun at NOW.
std::optional<LessonOccurrence> scan_lesson_records(const std::vector<LessonOccurrence>& occurrences,
                                                    const records::Lesson& lesson, time::Instant now);

// Accounts (each under the accounts lock).
void ledger_open_logbook(Ledger& ledger, std::string_view account);
// Whether ACCOUNT has a device token, and whether it is DEVICE_TOKEN.
TokenStatus token_status(Ledger& ledger, std::string_view account,
                         const std::optional<std::string>& device_token);
// True when the account's logbook is open.
bool account_registered(Ledger& ledger, std::string_view account);
std::optional<std::string> device_token_for(Ledger& ledger, std::string_view account);
// The account bound to the Windows user SID.
std::optional<std::string> account_for_sid(Ledger& ledger, std::string_view sid);
// Every account with its device token, in order of the account ids.
std::vector<std::pair<std::string, std::string>> enrolled_accounts(Ledger& ledger);
void ledger_bind_account(Ledger& ledger, std::string_view sid, std::string_view account, bool signed_in);
// The sign-in's way into the ledger.
std::unique_ptr<SignInSystem> ledger_sign_in(std::shared_ptr<Ledger> ledger);

// The planned lesson the ledger has put forward for the timer thread to start; taking it leaves none
// behind, so one lesson never starts twice.
std::optional<LessonOccurrence> pending_lesson_start(Ledger& ledger);

// Shared by the entry points, the tick and the start: with the ledger lock held, stamps the alive mark and
// writes lessons.json (failures ignored).
void save_lessons_locked(Ledger& ledger);
// With the ledger lock held: appends ENTRIES under the accounts lock and wakes the upload.
void append_entries_locked(Ledger& ledger, const LedgerEntries& entries);

}  // namespace vantoro::service
