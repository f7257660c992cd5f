/*
 * Runs the enforcer as an endless rest-then-turn loop. Each turn heartbeats when due, prunes old
 * cooldown stamps every few turns and polls the service when the poll period has passed, applying
 * the state as the snapshot. While the snapshot is active, a turn sweeps all windows once after a
 * change and then judges the foreground window, and rest judges it again on every foreground
 * change within the cycle. minimise_cooldown_ holds per-program stamps that throttle events and
 * the raising of the app's window.
 */
#include "desktop/enforcer/enforcer_loop.h"

#include <algorithm>

#include "desktop/setup/setup_app.h"
#include "shared/rules/block_policy.h"
#include "shared/text/unicode.h"

namespace vantoro::desktop::enforcer {

namespace {

namespace command = records::command;
using std::chrono::duration_cast;
using std::chrono::seconds;

bool whole_seconds_passed(platform::Ticks since, platform::Ticks now, seconds period) {
  return now >= since && duration_cast<seconds>(now - since) >= period;
}

bool is_protected(std::string_view lower) {
  return std::find(rules::kProtectedExecutables.begin(), rules::kProtectedExecutables.end(), lower) !=
         rules::kProtectedExecutables.end();
}

}  // namespace

std::string debug_set(const std::set<std::string>& names) {
  std::string text = "{";
  for (const auto& name : names) {
    if (text.size() > 1) text += ", ";
    text += '"' + name + '"';
  }
  return text + "}";
}

// Both stamps start at now(): the first turn heartbeats, and a periodic gate report waits a full
// period.
Enforcer::Enforcer(EnforcerParts parts)
    : parts_(std::move(parts)), next_heartbeat_at_(now()), last_gate_sent_at_(now()) {}

void Enforcer::run() {
  for (;;) {
    rest();
    turn();
  }
}

// While active it waits for the foreground to leave the last examined window, acts on each change
// and waits on with what is left. A quiet wait returns, while inactivity or cannot_tell sleeps out
// the remainder.
void Enforcer::rest() {
  const Instant due = now() + parts_.periods.cycle;
  for (;;) {
    const Instant t = now();
    if (t >= due) return;
    // Rounded up, so 0.3 ms left waits 1 ms rather than 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - t);
    if (!snapshot_.active) {
      parts_.clock.sleep_for(left);
      return;
    }
    switch (parts_.desktop.windows.wait_for_foreground_change(examined_foreground_, left)) {
      case platform::ForegroundWait::changed:
        act_on_foreground();
        break;
      case platform::ForegroundWait::quiet:
        return;
      case platform::ForegroundWait::cannot_tell:
        parts_.clock.sleep_for(left);
        return;
    }
  }
}

// Polling before the sweep lets a new state be swept in the same turn; the sweep's gated names are
// stamped in the same cooldown that announce reads.
void Enforcer::turn() {
  heartbeat();
  ++turn_;
  if (turn_ % parts_.periods.prune_every_turns == 0) prune_cooldown();
  poll();
  if (!snapshot_.active) return;  // nothing on the screen is touched while enforcement is off
  if (sweep_pending_) {
    auto gated = sweep_windows(parts_.desktop, snapshot_, parts_.gate, parts_.console);
    if (!gated.empty()) {
      bring_main_window_to_front(parts_.app);
      const Instant t = now();
      for (auto& name : gated) minimise_cooldown_[std::move(name)] = t;
    }
  }
  sweep_pending_ = false;
  act_on_foreground();
}

void Enforcer::heartbeat() {
  if (now() < next_heartbeat_at_) return;
  const bool answered = parts_.exchange(command::Heartbeat{}).ok();
  // An unanswered heartbeat is rescheduled by the retry period instead of the normal one.
  next_heartbeat_at_ = now() + (answered ? parts_.periods.heartbeat : parts_.periods.heartbeat_retry);
}

void Enforcer::prune_cooldown() {
  const Instant t = now();
  std::erase_if(minimise_cooldown_, [&](const auto& entry) {
    return t >= entry.second && duration_cast<seconds>(t - entry.second) >= parts_.periods.prune_age;
  });
}

void Enforcer::poll() {
  if (last_poll_at_ && !whole_seconds_passed(*last_poll_at_, now(), parts_.periods.poll)) return;
  auto reply = parts_.exchange(command::GetEnforcementState{});
  bool failed = true;
  if (!reply) {
    parts_.console.print("[ENFORCER] IPC Fehler: " + reply.error().message);
  } else if (const auto* state = std::get_if<records::response::EnforcementState>(&*reply)) {
    apply(*state);
    failed = false;
  } else {
    parts_.console.print("[ENFORCER] Unerwartete Antwort auf GetEnforcementState: " + debug_text(*reply));
  }
  // Polls come every few turns, so the reminder goes with the first failed poll at or after each multiple of
  // the period's turns.
  const std::uint32_t every = parts_.periods.retry_line_every_turns;
  // Turns are bucketed by the period: with every = 10, a failed poll at turn 12 after a poll at
  // turn 8 prints (1 vs 0), while another failure at turn 16 does not (1 vs 1).
  if (failed && turn_ / every != last_poll_turn_ / every) {
    parts_.console.print("[ENFORCER] IPC fehlgeschlagen, versuche erneut...");
  }
  last_poll_turn_ = turn_;
  last_poll_at_ = now();
}

void Enforcer::apply(const records::response::EnforcementState& state) {
  EnforcerSnapshot next;
  next.mode = state.mode;
  next.app_list = state.app_list;
  next.lesson = state.lesson;
  next.active = state.active;
  next.web_blocking = state.web_blocking;

  if (next.active != snapshot_.active) {
    parts_.console.print(std::string("[ENFORCER] State changed: active=") + (next.active ? "true" : "false"));
  }
  if (!next.active) parts_.gate.end_all_releases();

  if (next.lesson != snapshot_.lesson) {
    parts_.app.set_quit_enabled(!next.lesson);
    parts_.app.set_quit_label(next.lesson ? kQuitDuringLesson : kQuitItemText);
    parts_.app.emit(kLessonChangedEvent, next.lesson ? json::to_string(*next.lesson) : "null");
  }

  next.gated = collect_gated_browsers(next);
  // Only a changed gated set reaches the gate, the app event and a forced resend; an identical
  // repeat state changes nothing here.
  if (next.gated != snapshot_.gated) {
    parts_.console.print("[ENFORCER] Ohne Extension gesperrt: " + debug_set(next.gated));
    parts_.gate.replace_gate_set(next.gated);
    parts_.app.emit(kExtGateChangedEvent, "null");
    gate_resend_pending_ = true;
  }
  report_gate(next.gated);

  if (next.active && !(next == snapshot_)) sweep_pending_ = true;
  parts_.session_active.store(next.active, std::memory_order_relaxed);
  snapshot_ = std::move(next);
}

// Sends when browsers are gated and a period has passed, or when a resend is pending; an empty set
// thus goes out only as a resend. Only success clears the flag and moves the stamp.
void Enforcer::report_gate(const std::set<std::string>& gated) {
  const bool due =
      !gated.empty() && whole_seconds_passed(last_gate_sent_at_, now(), parts_.periods.gate_report);
  if (!due && !gate_resend_pending_) return;
  auto reply = parts_.exchange(command::SetExtGatedBrowsers{{gated.begin(), gated.end()}});
  if (!reply) {
    gate_resend_pending_ = true;
    return;
  }
  last_gate_sent_at_ = now();
  gate_resend_pending_ = false;
}

std::set<std::string> Enforcer::collect_gated_browsers(const EnforcerSnapshot& snapshot) {
  std::set<std::string> gated;
  for (const auto& browser : kSupportedBrowsers) {
    if (parts_.gate.is_browser_released(browser.exe)) continue;
    // Read whatever the state says, so the files' caches stay warm for the moment they matter.
    const ProfileList profiles = parts_.profiles(browser.exe);
    if (!snapshot.active || !snapshot.web_blocking || !profiles) continue;
    // Browsers the block rule covers are left out; act_on_foreground minimises them as blocked
    // first.
    if (rules::should_block_process(snapshot.mode, snapshot.app_list, browser.exe)) continue;
    // One profile without the extension gates the browser; when no profiles are read, there is no
    // gate.
    if (std::any_of(profiles->begin(), profiles->end(), [](const auto& p) { return !p.extension_enabled; })) {
      gated.emplace(browser.exe);
    }
  }
  return gated;
}

// Stamps and allows when there is no stamp or more than the cooldown has passed; a stamp later
// than T refuses. With a 10 s cooldown, an announcement at 0 s refuses one at 5 s and allows one
// at 11 s.
bool Enforcer::announce(const std::string& name, Instant t) {
  auto it = minimise_cooldown_.find(name);
  if (it != minimise_cooldown_.end() &&
      !(t > it->second && t - it->second > parts_.periods.announce_cooldown)) {
    return false;
  }
  minimise_cooldown_[name] = t;
  return true;
}

void Enforcer::act_on_foreground() {
  platform::WindowSystem& windows = parts_.desktop.windows;
  const auto foreground = windows.foreground_window();
  // Recorded before any check, empty included, so rest waits for a move away from exactly this
  // window.
  examined_foreground_ = foreground;
  if (!foreground) return;
  if (auto name = window_process_name(parts_.desktop, *foreground)) {
    const std::string lower = text::to_lower(*name);
    if (is_protected(lower)) return;
    if (rules::should_block_process(snapshot_.mode, snapshot_.app_list, lower)) {
      parts_.console.print("[ENFORCER] Minimiere: " + lower);
      minimise_window(windows, *foreground);
      if (announce(lower, now())) parts_.app.emit(kAppBlockedEvent, json::to_string(lower));
      return;
    }
    if (snapshot_.gated.contains(lower) && !parts_.gate.is_browser_released(lower)) {
      parts_.console.print("[ENFORCER] Minimiere (Extension fehlt): " + lower);
      minimise_window(windows, *foreground);
      if (announce(lower, now())) bring_main_window_to_front(parts_.app);
      return;
    }
  }
  // Also reached when the process name is unknown, so the private-title rule still applies.
  if (!snapshot_.web_blocking) return;
  if (auto title = windows.window_title(*foreground); title && is_private_window_title(*title)) {
    parts_.console.print("[ENFORCER] Private-Browsing minimiert: " + *title);
    minimise_window(windows, *foreground);
  }
}

}  // namespace vantoro::desktop::enforcer
