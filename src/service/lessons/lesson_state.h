#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/session/lesson_occurrence.h"
#include "shared/json/value.h"
#include "shared/records/ledger_records.h"
#include "shared/records/logbook_entry.h"
#include "shared/time/instant.h"

// The state the lesson steps work on, and what they hand back. The steps are plain functions on it:
// the caller holds the ledger lock, passes "now" and appends the returned entries in their order.
namespace vantoro::service {

// The texts of reasons, as facts and idle phases carry them.
namespace reasons {
// Participations: how they began and how they ended.
inline constexpr std::string_view kManual = "manual";
inline constexpr std::string_view kAuto = "auto";
inline constexpr std::string_view kSwitched = "switched";
inline constexpr std::string_view kLessonEnd = "lesson_end";
// Device-idle phases.
inline constexpr std::string_view kOff = "off";
inline constexpr std::string_view kSleep = "sleep";
inline constexpr std::string_view kSignedOut = "signed_out";
inline constexpr std::string_view kLocked = "locked";
// Protection lapses.
inline constexpr std::string_view kAppClosed = "app_closed";
inline constexpr std::string_view kAppUnresponsive = "app_unresponsive";
inline constexpr std::string_view kBrowserUnprotected = "browser_unprotected";
inline constexpr std::string_view kVantoroStopped = "vantoro_stopped";
// Decisions.
inline constexpr std::string_view kDeclined = "declined";
inline constexpr std::string_view kSkipped = "skipped";
inline constexpr std::string_view kOtherLesson = "other_lesson";
inline constexpr std::string_view kAutoJoinOff = "auto_join_off";
// Time without a record.
inline constexpr std::string_view kUncleanShutdown = "unclean_shutdown";
inline constexpr std::string_view kLogCleared = "log_cleared";
inline constexpr std::string_view kImplausibleTime = "implausible_time";
}  // namespace reasons

// Why the service did not run for a while, as the start-up reconciliation found it.
enum class GapCause : std::uint8_t {
  // An orderly stop; the reason is empty.
  NotRunning,
  // The device was "off", asleep ("sleep") or nobody was signed in ("signed_out").
  Explained,
  // "unclean_shutdown", "log_cleared" or "implausible_time".
  Unexplained,
};

// One span of trusted time in which the service did not run.
struct Gap {
  GapCause cause = GapCause::NotRunning;
  std::string reason;
  time::Instant from{};
  time::Instant to{};

  bool operator==(const Gap&) const = default;
};

// A device-idle phase that has ended.
struct IdlePhase {
  std::string reason;
  time::Instant from{};
  time::Instant to{};

  bool operator==(const IdlePhase&) const = default;
};

// The lesson state that lives beside `Saved` and is never written: every start rebuilds it.
struct LessonRuntime {
  // The start-up gap being replayed; set only while the reconciliation applies the gaps.
  std::optional<Gap> replay_gap;
  // The running device-idle phase: its start and the reason it began with.
  std::optional<time::Instant> idle_since;
  std::string idle_reason = "off";
  std::optional<IdlePhase> last_idle;
  // Protection-lapse reasons being watched, each with the time since which it is.
  std::map<std::string, time::Instant, std::less<>> lapses;
  bool is_locked = false;
  bool is_signed_out = false;
  bool is_display_off = false;
  bool is_suspended = false;
  // Never cleared while the service runs.
  bool is_shutting_down = false;
  // Set at start and at every logon: a desktop application still starting leaves no short "app_closed" fact.
  bool app_grace = false;

  bool operator==(const LessonRuntime&) const = default;
};

// Fills its buffer with random bytes; it cannot fail (the service's source panics instead).
using RandomFill = std::function<void(std::span<std::uint8_t>)>;

// The system's random generator; a failure of it is a broken invariant.
void system_random_fill(std::span<std::uint8_t> out);

// What every lesson step works on: the saved state, the runtime state and where fact ids come from.
struct LedgerState {
  records::Saved saved;
  LessonRuntime runtime;
  RandomFill random = system_random_fill;
};

// One item of a step's result. Without an account it belongs to every open logbook.
struct LedgerEntry {
  std::optional<std::string> account;
  records::LogbookEntry entry;

  bool operator==(const LedgerEntry&) const = default;
};

using LedgerEntries = std::vector<LedgerEntry>;

// Appends MORE to ENTRIES, keeping the order in which they were produced.
inline void append_entries(LedgerEntries& entries, LedgerEntries more) {
  entries.insert(entries.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// What the timer thread reports every 2 s during a lesson or a focus session.
struct ProtectionStatus {
  enum class App : std::uint8_t { Running, Unresponsive, Closed };
  App app = App::Running;
  // When the desktop application stopped answering; read only when it is Unresponsive.
  time::Instant unresponsive_since{};
  // The browser status list's overall state is "gap".
  bool browser_gap = false;

  bool operator==(const ProtectionStatus&) const = default;
};

}  // namespace vantoro::service
