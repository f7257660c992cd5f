#pragma once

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
#include "service/lessons/device_event.h"
#include "service/presence/clock.h"
#include "service/presence/logbook.h"
#include "service/runtime/stop_signal.h"
#include "service/session/session_state.h"
#include "service/session/timer.h"
#include "shared/json/value.h"
#include "shared/records/ledger_records.h"
#include "shared/records/lesson_ref.h"
#include "shared/time/instant.h"

namespace vantoro::service {

// The presence ledger: lessons, presence facts, logbooks and the clock reference. Lock order:
// the ledger lock (`mutex`) before the accounts lock and the clock's own locks.
struct Ledger {
  // An empty ledger on the machine's clock and registry, as the dispatcher's tests use it.
  Ledger();
  Ledger(std::string boot, AccountsState accounts, std::unique_ptr<Clock> clock);

  std::mutex mutex;
  records::Saved saved;

  // BootId as the start-up read it.
  std::string boot;
  std::mutex accounts_mutex;
  AccountsState accounts;
  std::unique_ptr<Clock> clock;
  // Sign-ins run one at a time.
  std::mutex sign_in_mutex;

  // Wakes the lesson status poll so that it asks the backend now.
  WakeSignal lesson_poll_wake;
  // Wakes the logbook upload after lines were appended.
  WakeSignal logbook_upload_wake;
  // Wakes the plan refresh after a sign-in.
  WakeSignal plan_refresh_wake;
};

// The participation that runs now, as the dispatcher reports it.
struct LessonSummary {
  std::string student;
  records::Lesson lesson;
  time::Instant ends_at{};
  bool automatic = false;
};

// A lesson named by a reference, with its optional start and its end.
struct LessonTimes {
  records::Lesson lesson;
  std::optional<time::Instant> start;
  time::Instant end{};
  bool operator==(const LessonTimes&) const = default;
};

struct TokenStatus {
  bool registered = false;
  bool same_token = false;
};

struct AutoJoinSetting {
  std::map<std::string, bool> auto_join;
  std::vector<records::Lesson> decided;
};

// Reconstructs what happened while the service was not running and returns the ledger: the
// accounts with their logbooks and the clock, on the machine's CLOCK and REGISTRY.
std::shared_ptr<Ledger> reconcile_at_start(platform::Clock& clock = platform::system_clock(),
                                           platform::Registry& registry = platform::system_registry());

void ledger_device_event(Ledger& ledger, DeviceEvent event);
void ledger_service_stop(Ledger& ledger);
void ledger_power_event(Ledger& ledger);
void ledger_tick(Ledger& ledger);
// True while a lesson participation is current.
bool ledger_flag(Ledger& ledger);
std::optional<LessonSummary> ledger_current_summary(Ledger& ledger);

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

std::optional<json::Value> plan_for_student(Ledger& ledger, std::string_view account);
void ledger_store_plan(Ledger& ledger, std::string_view account, const json::Value& reply);

// The lesson REF names, ending at END_TEXT (RFC 3339); none when the end does not read or the
// reference names neither a planned occurrence nor a live session.
std::optional<LessonTimes> lesson_from_ref(const records::LessonRef& ref, std::string_view end_text);
std::optional<LessonOccurrence> lesson_timeline(Ledger& ledger, std::string_view account,
                                             const records::LessonRef& ref);
bool ledger_confirm_lesson(Ledger& ledger, std::string_view account, const records::Lesson& lesson,
                           time::Instant end, time::Instant now);
bool ledger_join_planned(Ledger& ledger, std::string_view account, const records::Lesson& lesson,
                         time::Instant start, time::Instant end, const std::optional<std::string>& class_id);
void ledger_switch_lesson(Ledger& ledger, std::string_view account, const records::Lesson& lesson,
                          std::optional<time::Instant> start, time::Instant end);
void ledger_leave_lesson(Ledger& ledger);
void ledger_store_decision(Ledger& ledger, std::string_view account, const records::Lesson& lesson,
                           std::string_view decision, std::optional<time::Instant> start, time::Instant end);
void ledger_withdraw_decision(Ledger& ledger, std::string_view account, const records::Lesson& lesson);
AutoJoinSetting ledger_auto_join_setting(Ledger& ledger, std::string_view account);
void ledger_lesson_settings(Ledger& ledger, std::string_view account,
                            const std::map<std::string, bool>& auto_join, std::optional<bool> signed_in);

// A planned lesson the ledger has put forward for the timer thread to start; taking it leaves
// none behind, so one lesson never starts twice.
std::optional<LessonOccurrence> pending_lesson_start(Ledger& ledger);
// The emergency-stop marker ended the session.
void ledger_emergency_stop(Ledger& ledger);

// During a lesson: the desktop application's state (UNRESPONSIVE_SINCE set for Unresponsive) and
// whether a browser runs without protection.
void ledger_protection_lapse(Ledger& ledger, UiState ui, std::optional<time::Instant> unresponsive_since,
                             bool browser_gap);

}  // namespace vantoro::service
