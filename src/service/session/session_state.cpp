#include "service/session/session_state.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "platform/files.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "service/runtime/state_dir.h"
#include "shared/json/json.h"
#include "shared/time/text.h"

namespace vantoro::service {
namespace {

// Writes DATA beside TARGET under TMP and moves it over TARGET; the failure lines name the step.
Status write_state_file(std::string_view target, std::string_view tmp, std::string_view data,
                        std::string_view tmp_failed_line, std::string_view rename_failed_prefix) {
  if (auto written = platform::write_file(tmp, data); !written) {
    log_error(tmp_failed_line);
    return written;
  }
  if (auto renamed = platform::rename_file(tmp, target); !renamed) {
    log_error(std::string(rename_failed_prefix) + renamed.message());
    return renamed;
  }
  return {};
}

// A lesson's website rules, or none.
void take_web_rules(records::PersistedSession& rules, SessionPlan& plan) {
  rules.website_blocking_active = plan.web_mode.has_value();
  if (plan.web_mode) {
    rules.web_mode = std::move(*plan.web_mode);
    rules.web_domains = std::move(plan.web_domains);
  } else {
    rules.web_domains.clear();
  }
}

}  // namespace

SessionGuard::SessionGuard(SharedSessionState& shared)
    : shared_(shared), lock_(shared.mutex), exceptions_at_entry_(std::uncaught_exceptions()) {
  if (shared_.poisoned.load()) log_error("Mutex war poisoned, wird recovered.");
}

SessionGuard::~SessionGuard() {
  if (std::uncaught_exceptions() > exceptions_at_entry_) shared_.poisoned.store(true);
}

SessionGuard lock_session_state(SharedSessionState& shared) { return SessionGuard(shared); }

std::shared_ptr<SharedSessionState> create_session_state(platform::Ticks start) {
  auto shared = std::make_shared<SharedSessionState>();
  shared->state.ext_seen = load_ext_seen();
  shared->state.ui_heartbeat = start;
  return shared;
}

Status begin_session(SharedSessionState& shared, SessionStart start, std::uint64_t now,
                     platform::Ticks started) {
  const std::uint32_t timer = std::min(start.timer_seconds, kMaxSessionSeconds);
  const bool own = !start.lesson.has_value();
  {
    auto state = lock_session_state(shared);
    const SessionState before = *state;
    records::PersistedSession& persisted = state->persisted;
    state->started_at = started;
    state->active = true;
    state->timer_remaining = timer;
    persisted.mode = std::move(start.plan.mode);
    persisted.app_list = std::move(start.plan.app_list);
    persisted.lock_type = std::move(start.lock_type);
    persisted.ends_at_unix = now + timer;
    persisted.lesson = std::move(start.lesson);
    if (!start.plan.keeps_web_rules) take_web_rules(persisted, start.plan);
    if (auto saved = persist_session_state(*state); !saved) {
      // A lesson's rules hold in memory all the same; the student's own start must not be
      // confirmed when a restart would lose it or bring back an older one.
      if (own) {
        *state = before;
        return make_error(std::string(kSessionNotSavedReply) + saved.message());
      }
    }
  }
  write_session_flag();
  return {};
}

void end_session_locked(SessionState& state) {
  state.active = false;
  state.timer_remaining = 0;
  state.gated_browsers.clear();
  state.persisted.website_blocking_active = false;
  state.persisted.web_domains.clear();
  state.persisted.ends_at_unix = 0;
  state.persisted.lesson.reset();
  state.started_at.reset();
  (void)persist_session_state(state);
  remove_session_flag();
}

bool locked_until_end(const SessionState& state, platform::Ticks now, std::chrono::seconds grace) {
  if (!state.active || state.persisted.lesson || state.persisted.lock_type != "frozen") return false;
  return !state.started_at || now < *state.started_at || now - *state.started_at >= grace;
}

void finish_session(SharedSessionState& shared) {
  auto state = lock_session_state(shared);
  end_session_locked(*state);
}

Status persist_session_state(const SessionState& state) {
  if (state.active) return save_session(state.persisted);
  delete_session_file();
  return {};
}

Status save_session(const records::PersistedSession& session) {
  ensure_state_dir();
  // Every value of the record has a JSON form, so serialising cannot fail here.
  return write_state_file(kSessionFile, kSessionFileTmp, records::write_persisted_session(session),
                          "[persist] Schreiben (tmp) fehlgeschlagen.", "[persist] Rename fehlgeschlagen: ");
}

std::optional<records::PersistedSession> load_session() {
  auto text = platform::read_file(kSessionFile);
  if (!text) return std::nullopt;
  auto record = json::from_text<records::PersistedSession>(*text);
  if (!record) {
    log_error("[persist] Parsen fehlgeschlagen: " + record.message());
    return std::nullopt;
  }
  return std::move(*record);
}

void delete_session_file() { (void)platform::remove_file(kSessionFile); }

bool restore_session(SessionState& state, std::uint64_t now) {
  auto record = load_session();
  if (!record || record->ends_at_unix <= now) {
    delete_session_file();
    return false;
  }
  const std::uint64_t left = record->ends_at_unix - now;
  state.active = true;
  state.persisted = std::move(*record);
  state.persisted.source = records::kPersistedSessionSource;
  state.timer_remaining = left > std::numeric_limits<std::uint32_t>::max()
                              ? std::numeric_limits<std::uint32_t>::max()
                              : static_cast<std::uint32_t>(left);
  log_info("Session aus Disk wiederhergestellt: mode=" + state.persisted.mode +
           ", web=" + (state.persisted.website_blocking_active ? "true" : "false") +
           ", Restzeit=" + std::to_string(state.timer_remaining) + "s.");
  return true;
}

void write_session_flag() { (void)platform::write_file(kSessionWasActiveFlag, kSessionFlagText); }

void remove_session_flag() { (void)platform::remove_file(kSessionWasActiveFlag); }

std::set<std::string> load_ext_seen() {
  auto text = platform::read_file(kExtSeenFile);
  if (!text) return {};
  auto names = json::from_text<std::vector<std::string>>(*text);
  if (!names) return {};
  return std::set<std::string>(names->begin(), names->end());
}

void save_ext_seen(const std::set<std::string>& seen) {
  ensure_state_dir();
  const std::vector<std::string> names(seen.begin(), seen.end());
  (void)write_state_file(kExtSeenFile, kExtSeenFileTmp, json::to_string(names),
                         "[persist] ext_seen schreiben (tmp) fehlgeschlagen.",
                         "[persist] ext_seen rename fehlgeschlagen: ");
}

void save_ext_seen(SharedSessionState& shared) {
  std::lock_guard writer(shared.ext_seen_file);
  std::set<std::string> seen;
  {
    auto state = lock_session_state(shared);
    seen = state->ext_seen;
  }
  save_ext_seen(seen);
}

records::LessonInfo planned_lesson_info(const LessonOccurrence& occurrence) {
  records::LessonInfo info;
  info.class_id = occurrence.class_id;
  info.starts_at = time::format_time_text(occurrence.start);
  info.profile = occurrence.profile;
  return info;
}

}  // namespace vantoro::service
