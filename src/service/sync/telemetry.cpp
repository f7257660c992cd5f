/*
 * Keeps the service's telemetry state in memory behind a mutex and saves its heartbeat seq and
 * backend context to a state file of its own. Callers reach the data only through TelemetryGuard,
 * which holds the lock and marks the state poisoned when an exception unwinds through it. Local
 * events set a pending gap cause by precedence and are recorded in a bounded journal. A clean-stop
 * flag file is written at stop and is read and removed at the next start, to tell a shutdown from
 * a killed service.
 */
#include "service/sync/telemetry.h"

#include <charconv>

#include "platform/clock.h"
#include "platform/files.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "service/runtime/state_dir.h"
#include "service/runtime/state_file.h"
#include "service/runtime/ticks.h"
#include "shared/json/json.h"
#include "shared/text/unicode.h"

namespace vantoro::service {
namespace {

constexpr OwnStateFile<records::Persisted> kTelemetryStateFile{kTelemetryFile};

}  // namespace

// The guard takes the lock for its whole life and records how many exceptions were in flight when
// it was made.
TelemetryGuard::TelemetryGuard(TelemetryState& telemetry)
    : telemetry_(telemetry), lock_(telemetry.mutex), exceptions_at_entry_(std::uncaught_exceptions()) {}

TelemetryGuard::~TelemetryGuard() {
  // More exceptions in flight than at entry means the scope is being left by an exception while
  // the data was held, possibly half changed.
  if (std::uncaught_exceptions() > exceptions_at_entry_) telemetry_.poisoned.store(true);
}

TelemetryGuard lock_telemetry(TelemetryState& telemetry) { return TelemetryGuard(telemetry); }

Status check_telemetry_address(std::string_view url, const std::optional<BackendConfig>& backend) {
  // Without a backend configuration, every address is refused.
  if (backend && is_backend_address(url, *backend)) return {};
  return make_error(json::to_string(std::string(url)) + " ist nicht das Backend dieses Service.");
}

std::shared_ptr<TelemetryState> load_telemetry_state(const std::optional<BackendConfig>& backend) {
  auto telemetry = std::make_shared<TelemetryState>();
  auto persisted = load_own_state_file(kTelemetryStateFile);
  // If the file cannot be loaded, the state starts as defaults. Only the heartbeat seq and the
  // context are restored, so the journal and the pending gap cause always start empty.
  if (!persisted) return telemetry;
  telemetry->data.hb_seq = persisted->hb_seq;
  telemetry->data.context = std::move(persisted->context);
  // The file may hold a context from before the rule, or one written by somebody else.
  if (const auto& context = telemetry->data.context) {
    if (Status allowed = check_telemetry_address(context->supabase_url, backend); !allowed) {
      log_error("Gespeicherter Telemetrie-Kontext verworfen: " + allowed.message());
      telemetry->data.context.reset();
      (void)save_telemetry_state(telemetry->data);
    }
  }
  return telemetry;
}

Status save_telemetry_state(const TelemetryData& data) {
  if (Status folder = ensure_state_dir(); !folder) return folder;
  return replace_own_state_file(kTelemetryStateFile, records::Persisted{data.hb_seq, data.context});
}

void store_telemetry_context(TelemetryState& telemetry, records::TelemetryContext context) {
  auto data = lock_telemetry(telemetry);
  data->context = std::move(context);
  (void)save_telemetry_state(*data);
}

void clear_telemetry_context(TelemetryState& telemetry) {
  auto data = lock_telemetry(telemetry);
  // Returns early when there is nothing to clear, so the file is not rewritten needlessly.
  if (!data->context && !data->pending_gap_cause) return;
  data->context.reset();
  data->pending_gap_cause.reset();
  (void)save_telemetry_state(*data);
}

void note_gap_cause(TelemetryState& telemetry, std::string_view event_name) {
  auto guard = lock_telemetry(telemetry);
  TelemetryData& data = *guard;
  data.last_local_event = std::string(event_name);
  auto& cause = data.pending_gap_cause;
  // A resume sets "device_sleep" unless "emergency_stop" or "service_kill" is already pending. An
  // unlock or console connect sets "device_locked" only when no cause is pending.
  if (event_name == "power_resume" || event_name == "system_resume") {
    if (cause != "emergency_stop" && cause != "service_kill") cause = "device_sleep";
  } else if (event_name == "session_unlock" || event_name == "console_connect") {
    if (!cause) cause = "device_locked";
  }
  data.journal.push_back(JournalEntry{std::string(event_name), now_unix()});
  while (data.journal.size() > kEventJournalSize) data.journal.pop_front();
}

void note_restart_cause(TelemetryState& telemetry, bool restored, bool was_restarted, bool clean_stop) {
  if (!restored) {
    // A start without restored state also drops any stored context and pending cause.
    clear_telemetry_context(telemetry);
    return;
  }
  if (!was_restarted) return;
  const std::string cause = clean_stop ? "device_shutdown" : "service_kill";
  {
    auto data = lock_telemetry(telemetry);
    // A poisoned state is left unchanged, but the cause is still logged.
    if (!data.poisoned()) data->pending_gap_cause = cause;
  }
  log_info("Telemetrie: Restart-Ursache vorgemerkt = " + cause + ".");
}

Status mark_clean_stop() {
  if (Status folder = ensure_state_dir(); !folder) return folder;
  return write_service_file(kCleanStopFlag, std::to_string(now_unix()));
}

bool take_clean_stop() {
  const StateFileRead flag = read_state_file(kCleanStopFlag);
  bool fresh = false;
  // With the wall clock before the epoch, the flag's age cannot be measured, so any well-formed
  // flag counts as fresh.
  if (flag.kind == StateFileRead::Kind::Text) {
    const auto wall = platform::system_clock().wall_now();
    const bool before_epoch = wall < std::chrono::system_clock::time_point{};
    fresh = clean_stop_is_fresh(flag.text,
                                before_epoch ? std::nullopt : std::optional<std::uint64_t>(now_unix()));
  }
  (void)platform::remove_file(kCleanStopFlag);
  return fresh;
}

bool clean_stop_is_fresh(std::string_view text, std::optional<std::uint64_t> now_seconds) {
  text = text::trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint64_t marked = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), marked);
  // Only a whole unsigned number, optionally after a "+" and surrounding white space, is accepted.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
  if (!now_seconds) return true;
  // A mark later than now gives age 0 and counts as fresh. With now 1000 and mark 990, the age is
  // 10 and is compared with kCleanStopMaxAgeSeconds.
  const std::uint64_t age = *now_seconds > marked ? *now_seconds - marked : 0;
  return age <= kCleanStopMaxAgeSeconds;
}

}  // namespace vantoro::service
