#include "service/session/session_state.h"

#include <exception>

#include "platform/files.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "service/runtime/state_dir.h"
#include "shared/json/json.h"
#include "shared/time/text.h"

namespace vantoro::service {
namespace {

// Writes DATA beside TARGET under TMP and moves it over TARGET; the failure lines name the step.
void write_state_file(std::string_view target, std::string_view tmp, std::string_view data,
                      std::string_view tmp_failed_line, std::string_view rename_failed_prefix) {
  if (!platform::write_file(tmp, data)) {
    log_error(tmp_failed_line);
    return;
  }
  if (auto renamed = platform::rename_file(tmp, target); !renamed) {
    log_error(std::string(rename_failed_prefix) + renamed.message());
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

std::shared_ptr<SharedSessionState> create_session_state(std::uint64_t start_tick) {
  auto shared = std::make_shared<SharedSessionState>();
  shared->state.ext_seen = load_ext_seen();
  shared->state.ui_heartbeat = start_tick;
  return shared;
}

void begin_session(SharedSessionState& shared, const SessionPlan& plan, std::uint32_t timer_seconds,
                   std::optional<records::LessonInfo> lesson, std::uint64_t now) {
  {
    auto state = lock_session_state(shared);
    state->active = true;
    state->lesson = std::move(lesson);
    state->mode = plan.mode;
    state->app_list = plan.app_list;
    state->timer_remaining = timer_seconds;
    state->ends_at_unix = now + timer_seconds;
    state->lock_type = "timer";
    if (plan.web_mode) {
      state->website_blocking_active = true;
      state->web_mode = *plan.web_mode;
      state->web_domains = plan.web_domains;
    } else {
      state->website_blocking_active = false;
      state->web_domains.clear();
    }
    persist_session_state(*state);
  }
  write_session_flag();
}

void finish_session(SharedSessionState& shared) {
  {
    auto state = lock_session_state(shared);
    state->active = false;
    state->website_blocking_active = false;
    state->web_domains.clear();
    state->gated_browsers.clear();
    state->timer_remaining = 0;
    state->ends_at_unix = 0;
    state->lesson.reset();
    persist_session_state(*state);
  }
  remove_session_flag();
}

void persist_session_state(const SessionState& state) {
  if (!state.active) {
    delete_session_file();
    return;
  }
  records::PersistedSession record;
  record.mode = state.mode;
  record.app_list = state.app_list;
  record.website_blocking_active = state.website_blocking_active;
  record.web_mode = state.web_mode;
  record.web_domains = state.web_domains;
  record.lock_type = state.lock_type;
  record.ends_at_unix = state.ends_at_unix;
  record.lesson = state.lesson;
  save_session(record);
}

void save_session(const records::PersistedSession& session) {
  ensure_state_dir();
  // Every value of the record has a JSON form, so serialising cannot fail here.
  write_state_file(kSessionFile, kSessionFileTmp, records::write_persisted_session(session),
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
  state.active = true;
  state.mode = std::move(record->mode);
  state.app_list = std::move(record->app_list);
  state.website_blocking_active = record->website_blocking_active;
  state.web_mode = std::move(record->web_mode);
  state.web_domains = std::move(record->web_domains);
  state.lock_type = std::move(record->lock_type);
  state.ends_at_unix = record->ends_at_unix;
  state.lesson = std::move(record->lesson);
  const std::uint64_t left = record->ends_at_unix - now;
  state.timer_remaining = left > std::numeric_limits<std::uint32_t>::max()
                              ? std::numeric_limits<std::uint32_t>::max()
                              : static_cast<std::uint32_t>(left);
  log_info("Session aus Disk wiederhergestellt: mode=" + state.mode +
           ", web=" + (state.website_blocking_active ? "true" : "false") +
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
  write_state_file(kExtSeenFile, kExtSeenFileTmp, json::to_string(names),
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

records::LessonInfo planned_lesson_info(std::optional<std::string> class_id, time::Instant start,
                                        json::Value profile) {
  records::LessonInfo info;
  info.class_id = std::move(class_id);
  info.starts_at = time::format_time_text(start);
  info.profile = std::move(profile);
  return info;
}

}  // namespace vantoro::service
