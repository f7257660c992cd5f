#include "service/presence/ledger.h"

#include "platform/clock.h"
#include "service/presence/device_tokens.h"
#include "shared/time/text.h"

namespace vantoro::service {
namespace {

std::unique_ptr<Clock> clock_from_now(platform::Clock& system) {
  const records::Reference now{std::chrono::time_point_cast<std::chrono::nanoseconds>(system.wall_now()),
                               tick_count_ms(system), "", true};
  return std::make_unique<Clock>(system, now);
}

// The sign-in reaches the accounts part and the wake-ups through the ledger it keeps alive.
class LedgerSignIn final : public SignInSystem {
 public:
  explicit LedgerSignIn(std::shared_ptr<Ledger> ledger) : ledger_(std::move(ledger)) {}

  std::mutex& sign_in_lock() override { return ledger_->sign_in_mutex; }
  std::optional<std::string> device_token_for(std::string_view account) override {
    return service::device_token_for(*ledger_, account);
  }
  void store_device_token(std::string_view account, const std::string& device_token) override {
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
      clock(clock_from_now(platform::system_clock())) {}

Ledger::Ledger(std::string boot, AccountsState accounts, std::unique_ptr<Clock> clock)
    : boot(std::move(boot)), accounts(std::move(accounts)), clock(std::move(clock)) {}

std::shared_ptr<Ledger> reconcile_at_start(platform::Clock& clock, platform::Registry& registry) {
  AccountsState accounts = load_device_tokens(clock, registry);
  std::string boot = read_boot_id(registry);
  std::unique_ptr<Clock> trusted = load_clock_reference(boot, clock);
  return std::make_shared<Ledger>(std::move(boot), std::move(accounts), std::move(trusted));
}

void ledger_device_event(Ledger& ledger, DeviceEvent) { std::lock_guard lock(ledger.mutex); }

void ledger_service_stop(Ledger& ledger) { std::lock_guard lock(ledger.mutex); }

void ledger_power_event(Ledger& ledger) { std::lock_guard lock(ledger.mutex); }

void ledger_tick(Ledger& ledger) { std::lock_guard lock(ledger.mutex); }

bool ledger_flag(Ledger& ledger) {
  std::lock_guard lock(ledger.mutex);
  return ledger.saved.current.has_value();
}

std::optional<LessonSummary> ledger_current_summary(Ledger& ledger) {
  std::lock_guard lock(ledger.mutex);
  const auto& current = ledger.saved.current;
  if (!current || !current->fact.lesson) return std::nullopt;
  return LessonSummary{current->student, *current->fact.lesson, current->ends_at, false};
}

void ledger_open_logbook(Ledger& ledger, std::string_view account) {
  std::lock_guard lock(ledger.accounts_mutex);
  ensure_logbook_open(ledger.accounts, account);
}

TokenStatus token_status(Ledger& ledger, std::string_view account,
                         const std::optional<std::string>& device_token) {
  const auto stored = device_token_for(ledger, account);
  return TokenStatus{stored.has_value(), stored && device_token && *stored == *device_token};
}

bool account_registered(Ledger& ledger, std::string_view account) {
  std::lock_guard lock(ledger.accounts_mutex);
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
  return {ledger.accounts.device_tokens.begin(), ledger.accounts.device_tokens.end()};
}

void ledger_bind_account(Ledger& ledger, std::string_view sid, std::string_view account, bool signed_in) {
  std::lock_guard lock(ledger.accounts_mutex);
  bind_account_to_console_user(ledger.accounts.users, sid, account, signed_in);
}

std::unique_ptr<SignInSystem> ledger_sign_in(std::shared_ptr<Ledger> ledger) {
  return std::make_unique<LedgerSignIn>(std::move(ledger));
}

std::optional<json::Value> plan_for_student(Ledger&, std::string_view) { return std::nullopt; }

void ledger_store_plan(Ledger&, std::string_view, const json::Value&) {}

std::optional<LessonTimes> lesson_from_ref(const records::LessonRef& ref, std::string_view end_text) {
  auto end = time::parse_timestamp(end_text);
  if (!end) return std::nullopt;
  if (ref.schedule_id && ref.scheduled_start_at) {
    if (auto start = time::parse_timestamp(*ref.scheduled_start_at)) {
      return LessonTimes{records::ScheduledLesson{*ref.schedule_id, time::format_time_text(*start)}, *start,
                         *end};
    }
  }
  if (ref.session_id) return LessonTimes{records::AdhocLesson{*ref.session_id}, std::nullopt, *end};
  return std::nullopt;
}

std::optional<LessonOccurrence> lesson_timeline(Ledger&, std::string_view, const records::LessonRef&) {
  return std::nullopt;
}

bool ledger_confirm_lesson(Ledger&, std::string_view, const records::Lesson&, time::Instant, time::Instant) {
  return false;
}

bool ledger_join_planned(Ledger&, std::string_view, const records::Lesson&, time::Instant, time::Instant,
                         const std::optional<std::string>&) {
  return false;
}

void ledger_switch_lesson(Ledger&, std::string_view, const records::Lesson&, std::optional<time::Instant>,
                          time::Instant) {}

void ledger_leave_lesson(Ledger& ledger) {
  std::lock_guard lock(ledger.mutex);
  ledger.saved.current.reset();
}

void ledger_store_decision(Ledger&, std::string_view, const records::Lesson&, std::string_view,
                           std::optional<time::Instant>, time::Instant) {}

void ledger_withdraw_decision(Ledger&, std::string_view, const records::Lesson&) {}

AutoJoinSetting ledger_auto_join_setting(Ledger&, std::string_view) { return {}; }

void ledger_lesson_settings(Ledger&, std::string_view, const std::map<std::string, bool>&,
                            std::optional<bool>) {}

std::optional<LessonOccurrence> pending_lesson_start(Ledger&) { return std::nullopt; }

void ledger_emergency_stop(Ledger& ledger) { std::lock_guard lock(ledger.mutex); }

void ledger_protection_lapse(Ledger& ledger, UiState, std::optional<time::Instant>, bool) {
  std::lock_guard lock(ledger.mutex);
}

}  // namespace vantoro::service
