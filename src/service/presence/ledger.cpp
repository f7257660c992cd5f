#include "service/presence/ledger.h"

#include "platform/clock.h"
#include "shared/time/text.h"

namespace vantoro::service {

std::shared_ptr<Ledger> reconcile_at_start() { return std::make_shared<Ledger>(); }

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

void ledger_open_logbook(Ledger&, std::string_view) {}

DeviceTokenStatus device_token_status(Ledger&, std::string_view, const std::optional<std::string>&) {
  return {};
}

bool account_registered(Ledger&, std::string_view) { return false; }

std::optional<std::string> device_token_for(Ledger&, std::string_view) { return std::nullopt; }

std::optional<std::string> account_for_user(Ledger&, std::string_view) { return std::nullopt; }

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

std::optional<PlannedLesson> lesson_timeline(Ledger&, std::string_view, const records::LessonRef&) {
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

void ledger_bind_account(Ledger&, std::string_view, std::string_view, bool) {}

void ledger_lesson_settings(Ledger&, std::string_view, const std::map<std::string, bool>&,
                            std::optional<bool>) {}

std::optional<PlannedLesson> pending_lesson_start(Ledger&) { return std::nullopt; }

void ledger_emergency_stop(Ledger& ledger) { std::lock_guard lock(ledger.mutex); }

void ledger_protection_lapse(Ledger& ledger, UiState, std::optional<time::Instant>, bool) {
  std::lock_guard lock(ledger.mutex);
}

time::Instant clock_now() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(platform::system_clock().wall_now());
}

}  // namespace vantoro::service
