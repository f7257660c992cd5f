/*
 * Handlers for session IPC commands: starting an allowlist or blocklist session, ending it,
 * setting and reading website rules, and answering status, enforcement, heartbeat, health and
 * gated-browser requests. Each handler works through the session state guard from
 * lock_session_state. Enforcement state also reads the ledger, taking the session lock first.
 * Website rule changes are saved before the reply and rolled back when saving fails.
 */
#include <algorithm>

#include "service/pipe/dispatcher.h"
#include "service/pipe/handlers.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "service/session/browser_status.h"
#include "shared/text/unicode.h"

namespace vantoro::service::dispatch {
namespace {

// Lowercases every name with text::to_lower, so the stored list is lowercase whatever case the
// request used.
std::vector<std::string> lower_cased(std::vector<std::string> names) {
  for (std::string& name : names) name = text::to_lower(name);
  return names;
}

// A session the student starts: the app rule, the timer and the lock type take effect at once
// (replacing a running one); the website rules stay as they are.
IpcResponse start_own_session(Context& c, std::string_view mode, std::string_view label,
                              std::vector<std::string> apps, std::uint32_t timer_seconds,
                              std::string lock_type) {
  // A requested timer above kMaxSessionSeconds is cut to it, and the log line shows the cut value.
  const std::uint32_t timer = std::min(timer_seconds, kMaxSessionSeconds);
  auto started = begin_session(
      c.session,
      {.plan = {.mode = std::string(mode), .app_list = lower_cased(std::move(apps)), .keeps_web_rules = true},
       .lock_type = std::move(lock_type),
       .timer_seconds = timer});
  // A failed start returns its message as the error reply and logs nothing.
  if (!started) return error(started.message());
  log_info(std::string(label) + " Modus gestartet (" + std::to_string(timer) + "s Timer).");
  return success(std::string(label) + " aktiviert");
}

}  // namespace

IpcResponse start_allowlist_mode(Context& c, cmd::StartAllowlistMode request) {
  return start_own_session(c, "allowlist", "Allowlist", std::move(request.allowed_apps),
                           request.timer_seconds, std::move(request.lock_type));
}

IpcResponse start_blocklist_mode(Context& c, cmd::StartBlocklistMode request) {
  return start_own_session(c, "blocklist", "Blocklist", std::move(request.blocked_apps),
                           request.timer_seconds, std::move(request.lock_type));
}

IpcResponse end_session(Context& c) {
  {
    // The inner scope releases the session lock before the telemetry context is cleared.
    auto state = lock_session_state(c.session);
    // Whatever passes as the desktop application cannot end it early: only the countdown and the
    // emergency stop do.
    if (locked_until_end(*state, monotonic_now(), c.session.frozen_end_grace))
      return error(std::string(kFrozenSessionReply));
    // The frozen case returns before this point, so neither this log line nor the telemetry
    // clearing happens.
    log_info("Session beendet.");
    end_session_locked(*state);
  }
  clear_telemetry_context(c.telemetry);
  return success("Session beendet");
}

// Sets the website rules and saves them; when they cannot be saved, the earlier ones stay.
std::optional<IpcResponse> change_web_rules(Context& c, bool active, std::optional<std::string> mode,
                                            std::vector<std::string> domains) {
  auto state = lock_session_state(c.session);
  // A full copy of the persisted part, restored when saving fails, so memory and file keep the
  // same rules.
  const records::PersistedSession before = state->persisted;
  state->persisted.website_blocking_active = active;
  if (mode) state->persisted.web_mode = std::move(*mode);
  // Replaces the whole domain list; stop passes an empty list and leaves the mode as it was.
  state->persisted.web_domains = std::move(domains);
  if (auto saved = persist_session_state(*state); !saved) {
    state->persisted = before;
    return error(std::string(kSessionNotSavedReply) + saved.message());
  }
  // No value means success, and each caller then builds its own success reply.
  return std::nullopt;
}

IpcResponse start_website_blocking(Context& c, cmd::StartWebsiteBlocking request) {
  if (auto failed = change_web_rules(c, true, std::move(request.mode), std::move(request.domains)))
    return *failed;
  return success("Web rules ready");
}

IpcResponse stop_website_blocking(Context& c) {
  if (auto failed = change_web_rules(c, false, std::nullopt, {})) return *failed;
  return success("Web rules cleared");
}

IpcResponse get_web_rules(Context& c) {
  // Null for any peer other than a browser bridge, and then nothing about extensions is recorded.
  const auto* bridge = std::get_if<PipePeer::Bridge>(&c.peer.kind);
  records::response::WebRules rules;
  bool newly_seen = false;
  {
    auto state = lock_session_state(c.session);
    if (bridge != nullptr) {
      state->ext_last_seen[bridge->browser] = monotonic_now();
      // insert reports true only the first time a browser is seen, so the seen set is saved once
      // per new browser, not on every poll.
      newly_seen = state->ext_seen.insert(bridge->browser).second;
    }
    rules.active = state->persisted.website_blocking_active;
    rules.mode = state->persisted.web_mode;
    rules.domains = state->persisted.web_domains;
  }
  // Runs after the block has released the session lock.
  if (newly_seen) save_ext_seen(c.session);
  return rules;
}

IpcResponse get_session_status(Context& c) {
  auto state = lock_session_state(c.session);
  records::response::SessionStatus status{state->active, state->timer_remaining, state->was_restarted};
  // The restart flag is one-shot: it is reported once, then reads false until set again.
  state->was_restarted = false;
  return status;
}

IpcResponse get_enforcement_state(Context& c) {
  // Lock order: the session state first, the ledger second.
  auto state = lock_session_state(c.session);
  records::response::EnforcementState reply;
  reply.active = state->active;
  reply.mode = state->persisted.mode;
  reply.app_list = state->persisted.app_list;
  reply.web_blocking = state->persisted.website_blocking_active;
  reply.timer_remaining = state->timer_remaining;
  // Lesson state is added only when the ledger has a current summary.
  if (auto summary = ledger_current_summary(*c.ledger))
    reply.lesson = build_lesson_state(*summary, state->persisted.lesson);
  return reply;
}

IpcResponse heartbeat(Context& c) {
  auto state = lock_session_state(c.session);
  // Records the time of the last UI contact.
  state->ui_heartbeat = monotonic_now();
  return records::response::Pong{};
}

IpcResponse get_health(Context& c) {
  // Running executables are collected before the session lock is taken.
  const std::set<std::string> running = running_exe_set();
  auto state = lock_session_state(c.session);
  StatusList list = log_status_list(*state, running);
  return records::response::Health{std::move(list.overall), std::move(list.entries)};
}

IpcResponse set_ext_gated_browsers(Context& c, cmd::SetExtGatedBrowsers request) {
  std::set<std::string> gated;
  // Names are lowercased into a set, so case variants collapse into one entry. The new set
  // replaces the old one whole, and an empty list clears it.
  for (const std::string& exe : request.exes) gated.insert(text::to_lower(exe));
  auto state = lock_session_state(c.session);
  state->gated_browsers = std::move(gated);
  return success("OK");
}

}  // namespace vantoro::service::dispatch
