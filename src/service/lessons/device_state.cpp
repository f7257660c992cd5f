/*
 * Turns device events and protection reports into idle phases and lapse facts in the ledger state.
 * Device events only flip runtime flags; settle_device_idle derives one idle reason from them and
 * begins or ends a single idle phase, attaching a DeviceIdle fact to the current participation
 * while it lasts. Protection reports feed update_lapse, which keeps a start time per reason in
 * runtime.lapses and turns it into a fact once its grace has passed, or on closure for short
 * application closures. Lapses are watched only while a participation is current and no idle phase
 * runs.
 */
#include "service/lessons/device_state.h"

#include <algorithm>
#include <utility>

#include "service/lessons/lesson_time.h"
#include "service/lessons/participation.h"

namespace vantoro::service {

namespace {

// How long a lapse lasts before it becomes a fact.
constexpr std::int64_t kAppClosedGraceSeconds = 30;
// With zero grace an unresponsive application is recorded on the first report showing it, dated
// from when it stopped answering.
constexpr std::int64_t kAppUnresponsiveGraceSeconds = 0;
constexpr std::int64_t kBrowserUnprotectedGraceSeconds = 90;

void change_flags(LessonRuntime& runtime, DeviceEvent event) {
  switch (event) {
    case DeviceEvent::SessionLock:
      runtime.is_locked = true;
      return;
    case DeviceEvent::SessionUnlock:
      runtime.is_locked = false;
      return;
    case DeviceEvent::DisplayOff:
      runtime.is_display_off = true;
      return;
    case DeviceEvent::DisplayOn:
      runtime.is_display_off = false;
      return;
    case DeviceEvent::Suspend:
      runtime.is_suspended = true;
      return;
    case DeviceEvent::Resume:
      runtime.is_suspended = false;
      return;
    case DeviceEvent::SessionLogoff:
      runtime.is_signed_out = true;
      return;
    case DeviceEvent::SessionLogon:
      runtime.is_locked = false;
      runtime.is_signed_out = false;
      // Logging on clears lock and sign-out together and opens the application grace, during which
      // a closed application is not recorded as a short closure.
      runtime.app_grace = true;
      return;
    case DeviceEvent::Shutdown:
      runtime.is_shutting_down = true;
      return;
  }
}

bool is_active(const LedgerState& state) { return state.saved.current && !state.runtime.idle_since; }

}  // namespace

std::optional<std::string_view> device_idle_reason(const LessonRuntime& runtime) {
  // Checked in this order, so a shutdown reports "off" even while locked, and a locked device with
  // the display off reports sleep.
  if (runtime.is_shutting_down) return reasons::kOff;
  if (runtime.is_suspended || runtime.is_display_off) return reasons::kSleep;
  if (runtime.is_signed_out) return reasons::kSignedOut;
  if (runtime.is_locked) return reasons::kLocked;
  return std::nullopt;
}

LedgerEntries apply_device_state_event(LedgerState& state, DeviceEvent event, time::Instant now) {
  change_flags(state.runtime, event);
  return settle_device_idle(state, now);
}

LedgerEntries settle_device_idle(LedgerState& state, time::Instant now) {
  const std::optional<std::string_view> reason = device_idle_reason(state.runtime);
  const bool running = state.runtime.idle_since.has_value();
  if (reason && !running) return begin_device_idle(state, now, *reason);
  // A change of flags during a phase does not restart it: locked, then display off, stays a
  // "locked" phase until no flag gives a reason.
  if (!reason && running) return end_device_idle(state, now);
  return {};
}

LedgerEntries begin_device_idle(LedgerState& state, time::Instant now, std::string_view reason) {
  LessonRuntime& runtime = state.runtime;
  if (runtime.idle_since) return {};
  runtime.idle_since = now;
  runtime.idle_reason = std::string(reason);
  state.saved.idle = records::Idle{now, std::string(reason)};
  // Switched off or signed out, the application closing is no lapse of its own.
  const bool quiet = reason == reasons::kOff || reason == reasons::kSignedOut;
  LedgerEntries entries = close_open_lapses(state, now, quiet);
  if (auto& current = state.saved.current) {
    // Kept on the participation so end_device_idle can close this fact when the phase ends.
    records::Fact idle = new_fact(state, current->fact.lesson, records::FactKind::DeviceIdle, reason, now);
    entries.push_back(LedgerEntry{current->student, idle});
    current->idle = std::move(idle);
  }
  return entries;
}

LedgerEntries end_device_idle(LedgerState& state, time::Instant t) {
  LessonRuntime& runtime = state.runtime;
  if (!runtime.idle_since) return {};
  const time::Instant since = *std::exchange(runtime.idle_since, std::nullopt);
  state.saved.idle.reset();
  runtime.last_idle = IdlePhase{runtime.idle_reason, since, t};
  auto& current = state.saved.current;
  if (!current || !current->idle) return {};
  records::Fact idle = *std::exchange(current->idle, std::nullopt);
  close_fact_at(idle, t);
  return {LedgerEntry{current->student, std::move(idle)}};
}

LedgerEntries record_protection_lapse(LedgerState& state, const ProtectionStatus& status, time::Instant now) {
  using App = ProtectionStatus::App;
  const bool active = is_active(state);
  LedgerEntries entries = update_lapse(state, reasons::kAppClosed, status.app == App::Closed && active,
                                       kAppClosedGraceSeconds, now);

  const bool unresponsive = status.app == App::Unresponsive && active;
  if (unresponsive) {
    // Watched from when the application stopped answering, not from when the timer thread noticed.
    state.runtime.lapses.try_emplace(std::string(reasons::kAppUnresponsive), status.unresponsive_since);
  }
  append_entries(entries, update_lapse(state, reasons::kAppUnresponsive, unresponsive,
                                       kAppUnresponsiveGraceSeconds, now));
  append_entries(entries, update_lapse(state, reasons::kBrowserUnprotected, status.browser_gap && active,
                                       kBrowserUnprotectedGraceSeconds, now));
  // Cleared only after the updates above, so a closure ending in this very report is still judged
  // under the grace and not recorded.
  if (status.app != App::Closed) state.runtime.app_grace = false;
  return entries;
}

LedgerEntries update_lapse(LedgerState& state, std::string_view reason, bool condition,
                           std::int64_t grace_seconds, time::Instant now) {
  auto& lapses = state.runtime.lapses;
  if (condition) {
    const time::Instant since = lapses.try_emplace(std::string(reason), now).first->second;
    // Example: closed at 10:00:00 with a 30 s grace, a report at 10:00:29 gives nothing and one at
    // 10:00:30 opens a fact from 10:00:00.
    if (whole_seconds_between(since, now) < grace_seconds) return {};
    return record_lapse_fact(state, reason, since, std::nullopt);
  }
  const auto watched = lapses.find(reason);
  if (watched == lapses.end()) return {};
  const time::Instant since = watched->second;
  lapses.erase(watched);
  const auto& current = state.saved.current;
  if (current && std::any_of(current->off.begin(), current->off.end(),
                             [&](const records::Fact& fact) { return fact.reason == reason; })) {
    return take_facts(state, reason, now);
  }
  if (reason == reasons::kAppClosed && !state.runtime.app_grace) {
    // A short closure of the application is recorded once it is seen again.
    return record_lapse_fact(state, reasons::kAppClosed, since, now);
  }
  // Other reasons that end within their grace leave no fact.
  return {};
}

LedgerEntries close_on_service_stop(LedgerState& state, time::Instant now) {
  state.saved.stopped = now;
  LedgerEntries entries = close_open_lapses(state, now, false);
  append_entries(entries, record_lapse_fact(state, reasons::kVantoroStopped, now, std::nullopt));
  return entries;
}

}  // namespace vantoro::service
