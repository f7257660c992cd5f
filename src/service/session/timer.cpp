#include "service/session/timer.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/files.h"
#include "service/runtime/service_log.h"
#include "service/session/browser_status.h"
#include "service/session/session_plan.h"

namespace vantoro::service {
namespace {

constexpr std::uint64_t kTicksPerSecond = 10'000'000;

std::uint64_t seconds_to_ticks(std::chrono::seconds period) {
  return static_cast<std::uint64_t>(period.count()) * kTicksPerSecond;
}

std::uint64_t age(std::uint64_t now, std::uint64_t since) { return now > since ? now - since : 0; }

// Whole seconds from NOW to END, none below zero and none beyond what the timer holds.
std::uint32_t seconds_until(time::Instant end, time::Instant now) {
  if (end <= now) return 0;
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(end - now).count();
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  return whole > static_cast<std::int64_t>(kMax) ? kMax : static_cast<std::uint32_t>(whole);
}

}  // namespace

TimerThread::TimerThread(TimerSettings settings, TimerSystem& system, SharedSessionState& session,
                         StopReceiver stop)
    : settings_(settings), system_(system), session_(session), stop_(std::move(stop)) {}

void TimerThread::run() {
  for (;;) {
    system_.clock().sleep_for(settings_.cycle);
    if (stop_.value() || stop_.changed()) {
      log_info("Timer-Thread beendet (shutdown).");
      return;
    }
    run_cycle();
  }
}

void TimerThread::run_cycle() {
  end_lesson_when_over();
  start_pending_lesson();
  if (emergency_stop()) {
    ++cycles_;
    return;
  }
  ++cycles_;
  bool active = false;
  {
    auto state = lock_session_state(session_);
    active = state->active;
  }
  const bool lesson = system_.lesson_current();
  if (cycles_ % settings_.watch_every == 0 && (lesson || active)) watch_ui_and_browsers(lesson, active);
  if (cycles_ % settings_.countdown_every == 0) count_down();
}

void TimerThread::end_lesson_when_over() {
  const bool before = system_.lesson_current();
  system_.ledger_tick();
  if (before && !system_.lesson_current()) {
    log_info("Lektion zu Ende.");
    finish_session(session_);
  }
}

void TimerThread::start_pending_lesson() {
  auto lesson = system_.take_pending_lesson();
  if (!lesson) return;
  const std::uint32_t remaining = seconds_until(lesson->end, system_.clock_now());
  SessionPlan plan = apply_profile_mode(lesson->profile);
  log_info("Lektion aus dem Plan: " + plan.mode + " (" + std::to_string(remaining) + "s).");
  begin_session(session_, plan, std::min(remaining, kMaxSessionSeconds),
                planned_lesson_info(lesson->class_id, lesson->start, lesson->profile));
  system_.wake_lesson_poll();
}

bool TimerThread::emergency_stop() {
  if (!platform::file_info(kEmergencyStopMarker).ok()) {
    marker_stuck_ = false;
    return false;
  }
  // A marker that could not be removed (a folder with content) keeps every session stopped, but
  // is logged and reported once, not every cycle.
  if (!marker_stuck_) log_info("Notfall-Stopp erkannt! Session wird beendet.");
  (void)platform::remove_file(kEmergencyStopMarker);
  finish_session(session_);
  if (!marker_stuck_) system_.report_emergency_stop();
  marker_stuck_ = platform::file_info(kEmergencyStopMarker).ok();
  return true;
}

TimerThread::UiWatch TimerThread::judge_ui(std::uint64_t t) {
  UiWatch watch;
  watch.pids = system_.running_ui_pids();
  const time::Instant now = system_.clock_now();
  auto state = lock_session_state(session_);
  watch.heartbeat_age = age(t, state->ui_heartbeat);
  if (watch.pids.empty()) {
    state->ui_process.reset();
    watch.state = UiState::Gone;
    return watch;
  }
  const bool known = state->ui_process && std::find(watch.pids.begin(), watch.pids.end(),
                                                    state->ui_process->pid) != watch.pids.end();
  if (!known) state->ui_process = UiProcess{watch.pids.front(), t};
  const std::uint64_t silent = std::min(age(t, state->ui_process->first_seen), watch.heartbeat_age);
  if (silent < seconds_to_ticks(settings_.unresponsive_after)) return watch;
  watch.state = UiState::Unresponsive;
  watch.unresponsive_since = now - std::chrono::nanoseconds(silent * 100);
  return watch;
}

void TimerThread::watch_ui_and_browsers(bool lesson_current, bool active) {
  const std::uint64_t t = ticks();
  const UiWatch ui = judge_ui(t);
  if (lesson_current) {
    const std::set<std::string> running = system_.running_exe_set();
    bool gap = false;
    {
      auto state = lock_session_state(session_);
      gap = build_status_list(*state, running, t).overall == "gap";
    }
    system_.report_protection_lapse(ui.state, ui.unresponsive_since, gap);
  }
  if (ui.heartbeat_age <= seconds_to_ticks(settings_.alive_heartbeat)) {
    last_launch_.reset();
    backoff_ = std::chrono::seconds(0);
    pause_logged_ = false;
  }
  if (!active) return;
  if (ui.state == UiState::Unresponsive) {
    log_info("UI meldet sich nicht mehr. Beende sie.");
    for (const std::uint32_t pid : ui.pids)
      system_.end_ui_process(pid, settings_.hung_exit_code, settings_.hung_exit_wait);
    launch(ticks());
  } else if (ui.state == UiState::Gone && ui.heartbeat_age > seconds_to_ticks(settings_.alive_heartbeat) &&
             launch_due(t)) {
    launch(t);
  }
}

bool TimerThread::launch_due(std::uint64_t t) const {
  if (!last_launch_) return true;
  return age(t, *last_launch_) / kTicksPerSecond >= static_cast<std::uint64_t>(backoff_.count());
}

void TimerThread::launch(std::uint64_t t) {
  last_launch_ = t;
  if (system_.launch_ui() == UiLaunch::NoUser) {
    backoff_ = settings_.no_user_backoff;
    if (!pause_logged_) log_info("UI-Respawn pausiert: kein User angemeldet (warte auf Login).");
    pause_logged_ = true;
    return;
  }
  if (backoff_ == std::chrono::seconds(0)) {
    backoff_ = settings_.first_backoff;
  } else if (backoff_ == settings_.first_backoff) {
    backoff_ = settings_.second_backoff;
  } else {
    backoff_ = settings_.later_backoff;
  }
  pause_logged_ = false;
}

void TimerThread::count_down() {
  auto state = lock_session_state(session_);
  if (!state->active || state->timer_remaining == 0) return;
  if (--state->timer_remaining != 0) return;
  log_info("Server-Timer abgelaufen! Session wird automatisch beendet.");
  state->active = false;
  state->website_blocking_active = false;
  state->web_domains.clear();
  state->gated_browsers.clear();
  state->ends_at_unix = 0;
  state->lesson.reset();
  persist_session_state(*state);
  remove_session_flag();
}

}  // namespace vantoro::service
