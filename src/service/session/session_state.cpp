/*
 * Holds the session state and keeps it on disk. It starts, ends and restores sessions, nests the
 * student's own frozen session under a lesson, and writes session.json and ext_seen.json. Changes
 * go through SessionGuard, which holds the mutex, marks the state poisoned when an exception
 * leaves the locked scope, and reports a change of active when it unlocks. Each state-file writer
 * carries as its check the same strict reader that loading uses. A frozen session under a lesson
 * keeps its rules and end in the record, and its remaining seconds and start tick in memory, until
 * the lesson ends or a restart finds it.
 */
#include "service/session/session_state.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <span>
#include <utility>

#include "platform/files.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "service/runtime/state_dir.h"
#include "service/runtime/state_file.h"
#include "shared/json/json.h"
#include "shared/json/messages.h"
#include "shared/time/instant.h"
#include "shared/time/text.h"

namespace vantoro::service {
namespace {

constexpr std::string_view kModes[] = {"allowlist", "blocklist"};

// The error puts KEY, such as frozen_under_lesson.mode, before json::unknown_variant's text, so
// the log names the member at fault.
Status check_variant(std::string_view key, std::string_view value, std::span<const std::string_view> known) {
  if (std::find(known.begin(), known.end(), value) != known.end()) return {};
  return make_error(std::string(key) + ": " + json::unknown_variant(value, known));
}

// session.json as its writer can have written it: the record read strictly, with modes and a lock type the
// service knows. Anything else is damage (one flipped bit in "blocklist" would otherwise turn the list into
// the allowed apps, and one in "frozen" would restore a session that can be ended).
Result<records::PersistedSession> read_session_text(std::string_view text) {
  // The record is read strictly first; then each variant text is checked, and the frozen session's
  // variants only when it is present.
  auto record = read_own_record<records::PersistedSession>(text);
  if (!record) return record.error();
  if (auto mode = check_variant("mode", record->mode, kModes); !mode) return mode.error();
  if (auto web = check_variant("web_mode", record->web_mode, kModes); !web) return web.error();
  if (auto lock = check_variant("lock_type", record->lock_type, kLockTypes); !lock) return lock.error();
  if (const auto& frozen = record->frozen_under_lesson) {
    if (auto mode = check_variant("frozen_under_lesson.mode", frozen->mode, kModes); !mode)
      return mode.error();
    if (auto web = check_variant("frozen_under_lesson.web_mode", frozen->web_mode, kModes); !web)
      return web.error();
  }
  return record;
}

// ext_seen.json: only the browsers a bridge can be started from are ever added.
Result<std::vector<std::string>> read_ext_seen_text(std::string_view text) {
  auto names = read_own_record<std::vector<std::string>>(text);
  if (!names) return names;
  for (const std::string& name : *names) {
    // One unknown name fails the whole file; it is not skipped.
    if (Status known = check_variant("ext_seen", name, kBrowserExes); !known) return known.error();
  }
  return names;
}

// Pairs the file with its strict reader, so load_own_state_file rejects the same texts the
// writer's check would.
constexpr OwnStateFile<std::vector<std::string>> kExtSeenStateFile{kExtSeenFile, &read_ext_seen_text};

Status check_ext_seen_text(std::string_view text) {
  auto names = read_ext_seen_text(text);
  if (!names) return names.error();
  return {};
}

const StateFileWriter& session_writer() {
  // A function-local static, built once on first use; its check parses the text about to be
  // written with the same reader that loading uses.
  static const StateFileWriter writer{.path = kSessionFile,
                                      .tmp_path = kSessionFileTmp,
                                      .tmp_failed_line = "[persist] Schreiben (tmp) fehlgeschlagen.",
                                      .rename_failed_prefix = "[persist] Rename fehlgeschlagen: ",
                                      .check = [](std::string_view text) -> Status {
                                        auto record = read_session_text(text);
                                        if (!record) return record.error();
                                        return {};
                                      }};
  return writer;
}

const StateFileWriter& ext_seen_writer() {
  static const StateFileWriter writer{.path = kExtSeenFile,
                                      .tmp_path = kExtSeenFileTmp,
                                      .tmp_failed_line = "[persist] ext_seen schreiben (tmp) fehlgeschlagen.",
                                      .rename_failed_prefix = "[persist] ext_seen rename fehlgeschlagen: ",
                                      .check = check_ext_seen_text};
  return writer;
}

// What load_session found: a record, nothing, a folder, or a damaged file (already logged).
struct LoadedSession {
  std::optional<records::PersistedSession> record;
  bool folder = false;
  bool damaged = false;
};

LoadedSession load_session_file() {
  // A damaged file is logged here. restore_session then moves it aside, while load_session only
  // gets no record.
  StateFileRead file = read_state_file(kSessionFile);
  if (file.kind == StateFileRead::Kind::Folder)
    return {.record = std::nullopt, .folder = true, .damaged = false};
  if (file.kind == StateFileRead::Kind::Missing) return {};
  auto record = read_session_text(file.text);
  if (!record) {
    log_error("[persist] Parsen fehlgeschlagen: " + record.message());
    return {.record = std::nullopt, .folder = false, .damaged = true};
  }
  return {.record = std::move(*record), .folder = false, .damaged = false};
}

// A lesson's website rules, or none.
void take_web_rules(records::PersistedSession& rules, SessionPlan& plan) {
  // The flag follows whether the plan has a website rule. Without one the domains are cleared, and
  // web_mode keeps its earlier text, which the strict reader still has to accept.
  rules.website_blocking_active = plan.web_mode.has_value();
  if (plan.web_mode) {
    rules.web_mode = std::move(*plan.web_mode);
    rules.web_domains = std::move(plan.web_domains);
  } else {
    rules.web_domains.clear();
  }
}

bool past_grace(std::optional<platform::Ticks> started, platform::Ticks now, std::chrono::seconds grace) {
  // True with no start tick, with a tick after NOW, or once GRACE has passed. Example: started at
  // 100 s with 60 s grace gives false at 130 s and true at 160 s.
  return !started || now < *started || now - *started >= grace;
}

// A lesson begins over the student's own frozen session: that session waits under the lesson, whatever its
// grace, instead of being replaced by it.
void put_frozen_under_lesson(SessionState& state) {
  records::PersistedSession& p = state.persisted;
  // Only an active own frozen session moves under the lesson. An inactive state or a non-frozen
  // lock is simply replaced. A lesson replacing a lesson leaves any frozen_under_lesson as it was.
  if (!state.active || p.lesson || p.lock_type != "frozen") return;
  p.frozen_under_lesson =
      records::FrozenUnderLesson{p.mode,        p.app_list,     p.website_blocking_active, p.web_mode,
                                 p.web_domains, p.ends_at_unix, p.ends_at_trusted};
  // The remaining seconds and the start tick live in memory only; after a restart the remaining
  // seconds come from the saved end.
  state.frozen_remaining = state.timer_remaining;
  state.frozen_started_at = state.started_at;
  log_info("Lektion beginnt: Die gesperrte Session ruht bis zum Ende der Lektion (Restzeit=" +
           std::to_string(state.frozen_remaining) + "s).");
}

// The frozen session under the lesson takes the lesson's place, with REMAINING seconds left.
void bring_back_frozen(SessionState& state, std::uint32_t remaining) {
  records::PersistedSession& p = state.persisted;
  // Precondition: frozen_under_lesson is set. The exchange clears it while taking its value.
  records::FrozenUnderLesson frozen = *std::exchange(p.frozen_under_lesson, std::nullopt);
  p.mode = std::move(frozen.mode);
  p.app_list = std::move(frozen.app_list);
  p.website_blocking_active = frozen.website_blocking_active;
  p.web_mode = std::move(frozen.web_mode);
  p.web_domains = std::move(frozen.web_domains);
  p.lock_type = "frozen";
  p.ends_at_unix = frozen.ends_at_unix;
  p.ends_at_trusted = frozen.ends_at_trusted;
  p.lesson.reset();
  state.active = true;
  state.timer_remaining = remaining;
  // The frozen session's own start tick comes back, so its grace still counts from when it first
  // began, not from the lesson's end.
  state.started_at = std::exchange(state.frozen_started_at, std::nullopt);
  state.frozen_remaining = 0;
}

void drop_frozen_under_lesson(SessionState& state) {
  state.persisted.frozen_under_lesson.reset();
  state.frozen_remaining = 0;
  state.frozen_started_at.reset();
}

// Whole seconds from NOW to a session's end: by the trusted end when both it and the trusted time are known,
// else by the wall clock. 0 when it has passed.
std::uint64_t seconds_left(std::uint64_t ends_at_unix, const std::optional<time::Instant>& trusted_end,
                           std::uint64_t now, const std::optional<time::Instant>& trusted_now) {
  // Trusted times win when both are known. A difference that does not fit, or one at or below
  // zero, counts as over. Example: a trusted end 30 s after trusted now gives 30, whatever the
  // wall clock says.
  if (trusted_end && trusted_now) {
    const auto left = time::checked_difference(*trusted_end, *trusted_now);
    if (!left || *left <= std::chrono::nanoseconds::zero()) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(*left).count());
  }
  // The unsigned subtraction is guarded, so an end in the past gives 0 instead of wrapping.
  return ends_at_unix > now ? ends_at_unix - now : 0;
}

}  // namespace

// The lock is taken first. Then the uncaught-exception count and the active flag are recorded, so
// the destructor can tell a new exception from one already unwinding, and can tell whether active
// changed.
SessionGuard::SessionGuard(SharedSessionState& shared)
    : shared_(shared),
      lock_(shared.mutex),
      exceptions_at_entry_(std::uncaught_exceptions()),
      active_at_entry_(shared.state.active) {
  // The poisoned mark stays set, so this is logged at every later lock; the state is used as it
  // is.
  if (shared_.poisoned.load()) log_error("Mutex war poisoned, wird recovered.");
}

SessionGuard::~SessionGuard() {
  // More uncaught exceptions than at entry means this scope is being left by an exception,
  // possibly with the state half-changed.
  if (std::uncaught_exceptions() > exceptions_at_entry_) shared_.poisoned.store(true);
  // This runs inside the destructor body, before the lock_ member is released, so activity_changed
  // is called with the session lock still held.
  if (shared_.state.active != active_at_entry_ && shared_.activity_changed) {
    shared_.activity_changed(shared_.state.active);
  }
}

// The guard is returned as a prvalue, so the held lock is neither copied nor moved.
SessionGuard lock_session_state(SharedSessionState& shared) { return SessionGuard(shared); }

std::shared_ptr<SharedSessionState> create_session_state(platform::Ticks start) {
  auto shared = std::make_shared<SharedSessionState>();
  // Loads ext_seen.json; a missing or rejected file gives an empty set.
  shared->state.ext_seen = load_ext_seen();
  shared->state.ui_heartbeat = start;
  return shared;
}

Status begin_session(SharedSessionState& shared, SessionStart start, std::uint64_t now,
                     platform::Ticks started) {
  // An unknown lock type is refused before any state is touched.
  if (std::find(std::begin(kLockTypes), std::end(kLockTypes), start.lock_type) == std::end(kLockTypes)) {
    return make_error(std::string(kUnknownLockTypeReply) + start.lock_type);
  }
  // The timer is capped at kMaxSessionSeconds, and both ends below derive from the capped value.
  const std::uint32_t timer = std::min(start.timer_seconds, kMaxSessionSeconds);
  const bool own = !start.lesson.has_value();
  // The trusted-time callback runs before the session lock is taken.
  const std::optional<time::Instant> trusted = shared.trusted_now ? shared.trusted_now() : std::nullopt;
  {
    auto state = lock_session_state(shared);
    // A full copy, so a failed save of the student's own start can put the state back exactly.
    const SessionState before = *state;
    // An own start discards any frozen session under a lesson; a lesson start first parks an own
    // frozen session under itself.
    if (own) {
      drop_frozen_under_lesson(*state);
    } else {
      put_frozen_under_lesson(*state);
    }
    records::PersistedSession& persisted = state->persisted;
    state->started_at = started;
    state->active = true;
    state->timer_remaining = timer;
    persisted.mode = std::move(start.plan.mode);
    persisted.app_list = std::move(start.plan.app_list);
    persisted.lock_type = std::move(start.lock_type);
    // Example: now 1000 with a 3600 s timer gives ends_at_unix 4600. The trusted end stays empty
    // when the trusted time is unknown or checked_add gives none.
    persisted.ends_at_unix = now + timer;
    persisted.ends_at_trusted.reset();
    if (trusted) persisted.ends_at_trusted = time::checked_add(*trusted, std::chrono::seconds(timer));
    persisted.lesson = std::move(start.lesson);
    // With keeps_web_rules the website fields keep whatever the previous state held.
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
  // Written after the lock is released, and also when a lesson's save failed.
  write_session_flag();
  return {};
}

// The caller holds the session lock. Mode, app list and lock type stay in the record, but active
// false makes persist_session_state delete session.json instead of writing it.
void end_session_locked(SessionState& state) {
  state.active = false;
  state.timer_remaining = 0;
  state.gated_browsers.clear();
  state.persisted.website_blocking_active = false;
  state.persisted.web_domains.clear();
  state.persisted.ends_at_unix = 0;
  state.persisted.ends_at_trusted.reset();
  state.persisted.lesson.reset();
  state.started_at.reset();
  drop_frozen_under_lesson(state);
  (void)persist_session_state(state);
  remove_session_flag();
}

void end_lesson_locked(SessionState& state) {
  // Only a lesson's end or leave gets here: the student's own frozen session is not the lesson's to end.
  if (state.active && !state.persisted.lesson && state.persisted.lock_type == "frozen") return;
  // With no frozen session under the lesson, or none of its time left, the lesson ends the whole
  // session.
  if (!state.active || !state.persisted.frozen_under_lesson || state.frozen_remaining == 0) {
    end_session_locked(state);
    return;
  }
  // The frozen session returns with frozen_remaining as its timer, along with its saved rules and
  // end; the result is saved again.
  bring_back_frozen(state, state.frozen_remaining);
  (void)persist_session_state(state);
  log_info("Lektion vorbei: Die gesperrte Session gilt wieder bis zu ihrem Ende (Restzeit=" +
           std::to_string(state.timer_remaining) + "s).");
}

// True while the session may not be ended. That holds when a frozen session under the lesson still
// has time and is past its grace, or when the session is the student's own frozen one past its
// grace. A lesson itself is never locked this way.
bool locked_until_end(const SessionState& state, platform::Ticks now, std::chrono::seconds grace) {
  if (!state.active) return false;
  if (state.persisted.frozen_under_lesson && state.frozen_remaining > 0 &&
      past_grace(state.frozen_started_at, now, grace))
    return true;
  if (state.persisted.lesson || state.persisted.lock_type != "frozen") return false;
  return past_grace(state.started_at, now, grace);
}

void finish_session(SharedSessionState& shared) {
  auto state = lock_session_state(shared);
  end_session_locked(*state);
}

bool finish_lesson_session(SharedSessionState& shared) {
  auto state = lock_session_state(shared);
  end_lesson_locked(*state);
  // True when the frozen session came back, false when everything ended.
  return state->active;
}

Status persist_session_state(const SessionState& state) {
  // An inactive state removes session.json, so a restart restores nothing.
  if (state.active) return save_session(state.persisted);
  delete_session_file();
  return {};
}

Status save_session(const records::PersistedSession& session) {
  // The folder is checked before each write, and its failure is returned unchanged.
  if (Status folder = ensure_state_dir(); !folder) return folder;
  // Every value of the record has a JSON form, so serialising cannot fail here.
  return replace_state_file(session_writer(), records::write_persisted_session(session));
}

// Drops the folder and damage flags; a damaged file is logged but left in place.
std::optional<records::PersistedSession> load_session() { return load_session_file().record; }

void delete_session_file() { (void)platform::remove_file(kSessionFile); }

// Fills STATE and returns true only when a readable record with time left is found, either its own
// or the frozen session's. An expired or empty record deletes the file, and a damaged one is moved
// aside.
bool restore_session(SessionState& state, std::uint64_t now, std::optional<time::Instant> trusted_now) {
  LoadedSession loaded = load_session_file();
  // A folder is left where it is: the saves report that they cannot replace it.
  if (loaded.folder) return false;
  if (loaded.damaged) {
    keep_damaged_file_aside(kSessionFile, "");
    return false;
  }
  if (!loaded.record) {
    delete_session_file();
    return false;
  }
  const records::PersistedSession& record = *loaded.record;
  // left is the remaining time of the lesson or own session; frozen_left, below, is that of the
  // frozen session under a lesson.
  std::uint64_t left = seconds_left(record.ends_at_unix, record.ends_at_trusted, now, trusted_now);
  const auto& frozen = record.frozen_under_lesson;
  // No writer sets an end further ahead than the longest start: a farther one is damage or a clock set
  // back, and holds the session no longer than a start could have.
  const std::uint64_t frozen_left =
      frozen ? std::min<std::uint64_t>(
                   seconds_left(frozen->ends_at_unix, frozen->ends_at_trusted, now, trusted_now),
                   kMaxSessionSeconds)
             : 0;
  if (left == 0 && frozen_left == 0) {
    delete_session_file();
    return false;
  }
  state.active = true;
  state.persisted = std::move(*loaded.record);
  state.persisted.source = records::kPersistedSessionSource;
  state.frozen_remaining = static_cast<std::uint32_t>(frozen_left);
  // The frozen session's start tick is never saved, so after a restart past_grace finds no tick
  // and treats it as past grace.
  state.frozen_started_at.reset();
  // No frozen time drops the frozen record. A lesson that is over, with frozen time left, brings
  // the frozen session back. Both with time left keeps the lesson running with the frozen one
  // under it.
  if (frozen_left == 0) {
    drop_frozen_under_lesson(state);
  } else if (left == 0) {
    // The lesson ended while the service was away; the frozen session under it had not.
    bring_back_frozen(state, static_cast<std::uint32_t>(frozen_left));
    left = frozen_left;
    log_info("Lektion vorbei: Die gesperrte Session gilt wieder bis zu ihrem Ende (Restzeit=" +
             std::to_string(left) + "s).");
  }
  // Only the lesson or own session can exceed the cap here, since frozen_left is already capped.
  // The end is rewritten to now plus the cap, so a later save matches the timer.
  if (left > kMaxSessionSeconds) {
    log_info("[persist] Session-Ende liegt " + std::to_string(left) + " s voraus, auf " +
             std::to_string(kMaxSessionSeconds) + " s gekürzt.");
    left = kMaxSessionSeconds;
    state.persisted.ends_at_unix = now + kMaxSessionSeconds;
    if (trusted_now && state.persisted.ends_at_trusted)
      state.persisted.ends_at_trusted = time::checked_add(*trusted_now, std::chrono::seconds(left));
  }
  state.timer_remaining = static_cast<std::uint32_t>(left);
  log_info("Session aus Disk wiederhergestellt: mode=" + state.persisted.mode +
           ", web=" + (state.persisted.website_blocking_active ? "true" : "false") +
           ", Restzeit=" + std::to_string(state.timer_remaining) + "s.");
  return true;
}

void write_session_flag() { (void)write_service_file(kSessionWasActiveFlag, kSessionFlagText); }

void remove_session_flag() { (void)platform::remove_file(kSessionWasActiveFlag); }

// The vector becomes a set, so repeated names collapse into one.
std::set<std::string> load_ext_seen() {
  auto names = load_own_state_file(kExtSeenStateFile);
  if (!names) return {};
  return std::set<std::string>(names->begin(), names->end());
}

void save_ext_seen(const std::set<std::string>& seen) {
  // A failed folder or file write is dropped; the set in memory stays as it is.
  if (!ensure_state_dir()) return;
  const std::vector<std::string> names(seen.begin(), seen.end());
  (void)replace_state_file(ext_seen_writer(), json::to_string(names));
}

void save_ext_seen(SharedSessionState& shared) {
  // ext_seen_file keeps two saves from interleaving. It is taken before the session lock, and the
  // session lock is held only for the copy, not for the disk write.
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
  // The start is kept as time text, the planned form; the occurrence's end is not carried over.
  info.starts_at = time::format_time_text(occurrence.start);
  info.profile = occurrence.profile;
  return info;
}

}  // namespace vantoro::service
