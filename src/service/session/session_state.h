#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "service/runtime/settings.h"
#include "service/runtime/ticks.h"
#include "service/session/lesson_occurrence.h"
#include "service/session/session_plan.h"
#include "shared/json/value.h"
#include "shared/records/ledger_records.h"
#include "shared/records/session_file.h"
#include "shared/result.h"
#include "shared/time/instant.h"

namespace vantoro::service {

// The desktop application process the timer thread watches.
struct UiProcess {
  std::uint32_t pid = 0;
  platform::Ticks first_seen{};  // when the pid was first seen
  bool operator==(const UiProcess&) const = default;
};

// What a session's persisted fields hold before any session ran: no app allowed, websites not limited.
inline records::PersistedSession initial_persisted_session() {
  records::PersistedSession session;
  session.mode = "allowlist";
  session.web_mode = "blocklist";
  session.lock_type = "timer";
  return session;
}

// The service's one in-memory session record. Times since boot are those of monotonic_now.
struct SessionState {
  bool active = false;
  // The rules, lock type, end and lesson: written to session.json while the session runs (the source is never
  // read back). The mode, app list and lock type stay in memory after the session's end.
  records::PersistedSession persisted = initial_persisted_session();
  std::uint32_t timer_remaining = 0;
  bool was_restarted = false;
  // When this run started the session; none for one restored from session.json.
  std::optional<platform::Ticks> started_at;
  // While a lesson runs over the student's own frozen session (persisted.frozen_under_lesson): that
  // session's own countdown and start, kept for when the lesson is over.
  std::uint32_t frozen_remaining = 0;
  std::optional<platform::Ticks> frozen_started_at;

  std::optional<UiProcess> ui_process;
  platform::Ticks ui_heartbeat{};
  // Per browser executable: its bridge's last rules request. Memory only.
  std::map<std::string, platform::Ticks> ext_last_seen;
  // Browser executables whose extension has ever asked; kept in ext_seen.json.
  std::set<std::string> ext_seen;
  // Per browser executable: the status last written to the log.
  std::map<std::string, std::string> logged_browser_status;
  std::set<std::string> gated_browsers;
};

// The state behind its one lock. Take the lock through lock_session_state only.
struct SharedSessionState {
  std::mutex mutex;
  SessionState state;
  // Set when a holder of the lock ended by an exception while holding it; never cleared.
  std::atomic<bool> poisoned{false};
  // Serialises the writers of ext_seen.json (taken before the state's lock, never inside it).
  std::mutex ext_seen_file;
  // Told of each change of state.active while the lock is still held, so the changes arrive in order. Set
  // before the state is shared.
  std::function<void(bool active)> activity_changed;
  // The student's own frozen session can be ended this soon after its start. Set before the state is shared.
  std::chrono::seconds frozen_end_grace = kFrozenEndGrace;
  // The service's clock while it follows the backend's, else none; gives sessions their trusted end. Set
  // before the state is shared; called without the state's lock.
  std::function<std::optional<time::Instant>()> trusted_now;
};

// Holds the session-state lock. A holder that leaves by an exception marks the state poisoned:
// what it changed may be half done, and every later lock says so in the log.
class SessionGuard {
 public:
  explicit SessionGuard(SharedSessionState& shared);
  ~SessionGuard();
  SessionGuard(const SessionGuard&) = delete;
  SessionGuard& operator=(const SessionGuard&) = delete;

  SessionState& operator*() { return shared_.state; }
  SessionState* operator->() { return &shared_.state; }

 private:
  SharedSessionState& shared_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_at_entry_;
  bool active_at_entry_;
};

SessionGuard lock_session_state(SharedSessionState& shared);

// The state a starting service shares: ext_seen from ext_seen.json, the start as the desktop
// application's last heartbeat.
std::shared_ptr<SharedSessionState> create_session_state(platform::Ticks start = monotonic_now());

// How a session starts: the student's own (no lesson) or a lesson's.
struct SessionStart {
  SessionPlan plan{};
  std::string lock_type = "timer";
  // Capped at kMaxSessionSeconds.
  std::uint32_t timer_seconds = 0;
  std::optional<records::LessonInfo> lesson{};
};

// The start of the Error reply when a session's file cannot be written; the reason follows.
inline constexpr std::string_view kSessionNotSavedReply = "Session konnte nicht gespeichert werden: ";
// The lock types of the desktop application's starts ("timer" for lessons); session.json holds no other.
inline constexpr std::string_view kLockTypes[] = {"timer", "text", "frozen"};
inline constexpr std::string_view kUnknownLockTypeReply = "Unbekannter Sperrtyp: ";

// Starts or replaces a session and persists it. When the file cannot be written, a session of the
// student's own is undone in memory and the error returned; a lesson's runs on.
Status begin_session(SharedSessionState& shared, SessionStart start, std::uint64_t now = now_unix(),
                     platform::Ticks started = monotonic_now());
// Ends the session of the locked STATE and persists that: the student's end, the countdown's and the
// emergency stop's, a frozen session under a lesson included. The mode, app list and lock type stay in
// memory.
void end_session_locked(SessionState& state);
// The lesson's part of the locked STATE is over (left, ended by the teacher or by its time): a frozen session
// of the student's own that the lesson ran over is back with its own rules and end, a frozen session of the
// student's own stays, anything else ends as end_session_locked ends it.
void end_lesson_locked(SessionState& state);
// The reply to the student's end or change of a frozen session.
inline constexpr std::string_view kFrozenSessionReply = "Diese Session ist bis zum Ende gesperrt.";
// Whether the student's own end or change is refused at NOW: a frozen session of the student's own (also
// one a lesson runs over), past its first GRACE (the front end withdraws a start it could not complete within
// it). A restored session has no grace.
bool locked_until_end(const SessionState& state, platform::Ticks now,
                      std::chrono::seconds grace = kFrozenEndGrace);
// end_session_locked under the state's lock.
void finish_session(SharedSessionState& shared);
// end_lesson_locked under the state's lock; whether a session is still active afterwards.
bool finish_lesson_session(SharedSessionState& shared);

// Call with the lock held after every change that must survive a restart: an active session is
// written to session.json, an inactive one deletes it.
Status persist_session_state(const SessionState& state);
Status save_session(const records::PersistedSession& session);
std::optional<records::PersistedSession> load_session();
void delete_session_file();

// At start-up, before the state is shared: makes the session of session.json run again while
// its end lies after NOW, for at most kMaxSessionSeconds; true when one was restored. With TRUSTED_NOW (the
// service's clock follows the backend's) a session that carries its trusted end is judged by that instead
// of the wall clock. A frozen session under a lesson whose end has passed runs again on its own. A damaged
// file (also one with a mode the service does not know) is kept aside as session.json.corrupt.
bool restore_session(SessionState& state, std::uint64_t now = now_unix(),
                     std::optional<time::Instant> trusted_now = std::nullopt);

// session_was_active.flag: written at a session's start (failures ignored), removed at its end.
void write_session_flag();
void remove_session_flag();

std::set<std::string> load_ext_seen();
void save_ext_seen(const std::set<std::string>& seen);
// Writes the state's current ext_seen, one writer at a time: the set only grows, so the last
// write always holds every browser any earlier one held.
void save_ext_seen(SharedSessionState& shared);

// The lesson a planned lesson's session carries.
records::LessonInfo planned_lesson_info(const LessonOccurrence& occurrence);

}  // namespace vantoro::service
