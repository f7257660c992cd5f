#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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
};

// The telemetry state from telemetry.json; a missing or unreadable file gives the empty state.
std::shared_ptr<TelemetryState> load_telemetry_state();
// Writes the heartbeat sequence and the context to telemetry.json (through telemetry.json.tmp).
Status save_telemetry_state(const TelemetryData& data);
// Replaces the stored telemetry context and saves telemetry.json.
void store_telemetry_context(TelemetryState& telemetry, records::TelemetryContext context);
void clear_telemetry_context(TelemetryState& telemetry);
void note_gap_cause(TelemetryState& telemetry, std::string_view event_name);

void mark_clean_stop();
bool take_clean_stop();
// Whether a clean-stop mark holding TEXT counts at NOW_UNIX (None when the clock lies before 1970).
bool clean_stop_is_fresh(std::string_view text, std::optional<std::uint64_t> now_seconds);

void heartbeat_task(std::shared_ptr<SharedSessionState> session, std::shared_ptr<TelemetryState> telemetry,
                    std::shared_ptr<WakeSignal> heartbeat_wake, StopReceiver stop);

}  // namespace vantoro::service
