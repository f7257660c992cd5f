#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "service/runtime/backend_config.h"
#include "service/runtime/stop_signal.h"
#include "service/session/session_state.h"
#include "shared/records/account.h"
#include "shared/result.h"

namespace vantoro::service {

struct JournalEntry {
  std::string kind;
  std::uint64_t ts = 0;
};

struct TelemetryData {
  std::uint64_t hb_seq = 0;
  std::optional<records::TelemetryContext> context;
  std::optional<std::string> pending_gap_cause;
  std::optional<std::string> last_local_event;
  std::deque<JournalEntry> journal;
};

// Shared by the entry, the control handler, the main loop and the heartbeat task.
struct TelemetryState {
  std::mutex mutex;
  TelemetryData data;
  // Set when a holder of the lock left by an exception; never cleared.
  std::atomic<bool> poisoned{false};
};

// Holds the telemetry lock. A holder that leaves by an exception marks the lock poisoned; later
// holders take it over without a log line.
class TelemetryGuard {
 public:
  explicit TelemetryGuard(TelemetryState& telemetry);
  ~TelemetryGuard();
  TelemetryGuard(const TelemetryGuard&) = delete;
  TelemetryGuard& operator=(const TelemetryGuard&) = delete;

  TelemetryData& operator*() { return telemetry_.data; }
  TelemetryData* operator->() { return &telemetry_.data; }
  // Whether an earlier holder left by an exception.
  bool poisoned() const { return telemetry_.poisoned.load(); }

 private:
  TelemetryState& telemetry_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_at_entry_;
};

TelemetryGuard lock_telemetry(TelemetryState& telemetry);

// The telemetry address rule: the heartbeat carries the device token and the session, so a context may name
// only the backend this service talks to (with none built in, no address). The error names the address.
Status check_telemetry_address(std::string_view url, const std::optional<BackendConfig>& backend);

// The telemetry state from telemetry.json; a missing or unreadable file gives the empty state. A stored
// context against the address rule for BACKEND is dropped with one ERROR line and the file saved without it.
std::shared_ptr<TelemetryState> load_telemetry_state(const std::optional<BackendConfig>& backend);
// Writes the heartbeat sequence and the context to telemetry.json (through telemetry.json.tmp).
Status save_telemetry_state(const TelemetryData& data);
// Replaces the stored telemetry context and saves telemetry.json.
void store_telemetry_context(TelemetryState& telemetry, records::TelemetryContext context);
void clear_telemetry_context(TelemetryState& telemetry);
void note_gap_cause(TelemetryState& telemetry, std::string_view event_name);

// At the start of the main loop: without a restored session the context goes; a session restored
// after a restart during it gets the restart cause ("device_shutdown" after a clean stop, else
// "service_kill"), which a poisoned lock skips, and its log line.
void note_restart_cause(TelemetryState& telemetry, bool restored, bool was_restarted, bool clean_stop);

// Marks the coming stop as the machine's shutdown for the next start; the error tells why no mark was
// written.
Status mark_clean_stop();
bool take_clean_stop();
// Whether a clean-stop mark holding TEXT counts at NOW_UNIX (None when the clock lies before 1970).
bool clean_stop_is_fresh(std::string_view text, std::optional<std::uint64_t> now_seconds);

}  // namespace vantoro::service
