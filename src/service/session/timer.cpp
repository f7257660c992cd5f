#include "service/session/timer.h"

#include <algorithm>
#include <string>

#include "platform/file_owner.h"
#include "platform/files.h"
#include "service/runtime/service_log.h"
#include "service/session/browser_status.h"
#include "service/session/session_plan.h"

namespace vantoro::service {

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
    (void)finish_lesson_session(session_);
  }
}

void TimerThread::start_pending_lesson() {
  auto lesson = system_.take_pending_lesson();
  if (!lesson) return;
  const std::uint32_t remaining = lesson_timer_seconds(lesson->end, system_.clock_now());
  SessionPlan plan = apply_profile_mode(lesson->profile);
  log_info("Lektion aus dem Plan: " + plan.mode + " (" + std::to_string(remaining) + "s).");
  (void)begin_session(
      session_,
      {.plan = std::move(plan), .timer_seconds = remaining, .lesson = planned_lesson_info(*lesson)});
  system_.wake_lesson_poll();
}

bool TimerThread::emergency_stop() {
  auto owner = platform::file_owner(kEmergencyStopMarker);
  if (!owner.ok()) {
    marker_stuck_ = false;
    untrusted_marker_logged_ = false;
    return false;
  }
  // Any user may create a folder in C:\ and one with content cannot be removed again: only a marker of the
  // system or the Administrators counts, anybody else's would end every session for good.
  if (!owner->system_or_administrators) {
    if (!untrusted_marker_logged_) {
      log_info(
          "Notfall-Stopp ignoriert: Die Markierung gehört weder dem System noch den Administratoren "
          "(Besitzer " +
          owner->id + ").");
    }
    untrusted_marker_logged_ = true;
    return false;
  }
  untrusted_marker_logged_ = false;
  // A marker that could not be removed (a folder with content) keeps every session stopped, but
  // is logged and reported once, not every cycle.
  if (!marker_stuck_) log_info("Notfall-Stopp erkannt! Session wird beendet.");
  (void)platform::remove_file(kEmergencyStopMarker);
  finish_session(session_);
  if (!marker_stuck_) system_.report_emergency_stop();
  marker_stuck_ = platform::file_info(kEmergencyStopMarker).ok();
  return true;
}

// A desktop application counts as hung when it has been silent for the whole period: it has been known for
// that long (a process just started has not had the time to report), and its last heartbeat is that old.
TimerThread::UiWatch TimerThread::judge_ui(platform::Ticks now) {
  UiWatch watch;
  std::optional<std::uint32_t> watched;
  {
    auto state = lock_session_state(session_);
    if (state->ui_process) watched = state->ui_process->pid;
  }
  // The process already watched is asked for alone; the whole process list is read only when it has gone.
  if (watched && system_.desktop_app().runs(*watched)) {
    watch.pids = {*watched};
  } else {
    watch.pids = system_.desktop_app().running_pids();
  }
  const time::Instant wall = system_.clock_now();
  auto state = lock_session_state(session_);
  watch.last_heartbeat = state->ui_heartbeat;
  if (watch.pids.empty()) {
    state->ui_process.reset();
    watch.state = UiState::Gone;
    return watch;
  }
  const bool known = state->ui_process && std::find(watch.pids.begin(), watch.pids.end(),
                                                    state->ui_process->pid) != watch.pids.end();
  if (!known) state->ui_process = UiProcess{watch.pids.front(), now};
  const platform::Ticks silent_since = std::max(state->ui_process->first_seen, watch.last_heartbeat);
  if (now < silent_since + settings_.unresponsive_after) return watch;
  watch.state = UiState::Unresponsive;
  watch.unresponsive_since = wall - std::chrono::duration_cast<std::chrono::nanoseconds>(now - silent_since);
  return watch;
}

void TimerThread::watch_ui_and_browsers(bool lesson_current, bool active) {
  const platform::Ticks t = now();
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
  const bool alive = t <= ui.last_heartbeat + settings_.alive_heartbeat;
  if (alive) {
    last_launch_.reset();
    backoff_ = std::chrono::seconds(0);
    pause_logged_ = false;
  }
  if (!active) return;
  if (ui.state == UiState::Unresponsive) {
    log_info("UI meldet sich nicht mehr. Beende sie.");
    // Every copy that runs is ended, not only the one being watched.
    for (const std::uint32_t pid : system_.desktop_app().running_pids())
      system_.desktop_app().end(pid, settings_.hung_exit_code, settings_.hung_exit_wait);
    launch(now());
  } else if (ui.state == UiState::Gone && !alive && launch_due(t)) {
    launch(t);
  }
}

bool TimerThread::launch_due(platform::Ticks t) const {
  return !last_launch_ || t >= *last_launch_ + backoff_;
}

void TimerThread::launch(platform::Ticks t) {
  last_launch_ = t;
  if (system_.desktop_app().launch(false) == UiLaunch::NoUser) {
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
  if (!state->active) return;
  // A frozen session under a lesson keeps its own countdown, so that it comes back with its own end.
  if (state->persisted.frozen_under_lesson && state->frozen_remaining != 0 &&
      --state->frozen_remaining == 0) {
    log_info("Die gesperrte Session unter der Lektion ist abgelaufen.");
    state->persisted.frozen_under_lesson.reset();
    (void)persist_session_state(*state);
  }
  if (state->timer_remaining == 0) return;
  if (--state->timer_remaining != 0) return;
  log_info("Server-Timer abgelaufen! Session wird automatisch beendet.");
  if (state->persisted.lesson) {
    end_lesson_locked(*state);
  } else {
    end_session_locked(*state);
  }
}

}  // namespace vantoro::service
