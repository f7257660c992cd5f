/*
 * Runs the telemetry heartbeat. A loop checks on a fixed grid and reads the session, the desktop
 * application's liveness and process, and the status list's overall state. It posts
 * ingest_heartbeat when something changed, a wake arrived, a gap cause is pending, or a period has
 * passed since the last accepted send. HeartbeatSystem supplies the clock, process list, console
 * user and HTTP client. Session and telemetry state are shared, and their locks are held only
 * briefly; last_sent_ and last_accepted_ belong to the loop alone. Only an accepted reply advances
 * hb_seq, clears the gap cause and saves telemetry state.
 */
#include "service/sync/heartbeat.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

#include "service/lessons/accounts.h"
#include "service/runtime/processes.h"
#include "service/runtime/service_log.h"
#include "service/session/browser_status.h"
#include "service/sync/backend_client.h"
#include "shared/json/json.h"

namespace vantoro::service {
namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

constexpr std::string_view kHeartbeatFunction = "ingest_heartbeat";

// The live system: one client made with the request limit, falling back to default settings. When
// neither can be made, http_client returns null and each send is skipped.
class ServiceHeartbeatSystem final : public HeartbeatSystem {
 public:
  explicit ServiceHeartbeatSystem(const HeartbeatSettings& settings) {
    auto made = backend_client_or_default(settings.request_limit);
    if (made) client_ = *std::move(made);
  }
  platform::Clock& clock() override { return platform::system_clock(); }
  std::set<std::string> running_exe_set() override { return service::running_exe_set(); }
  std::optional<std::string> console_user_sid() override { return service::console_user_sid(); }
  platform::HttpClient* http_client() override { return client_.get(); }

 private:
  std::unique_ptr<platform::HttpClient> client_;
};

// PREFIX must already be lower case; only the text's characters are folded before comparing.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

// Stripped so that the appended path joins with exactly one slash.
std::string_view without_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return url;
}

json::Value optional_value(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

const char* shown(std::optional<bool> value) {
  if (!value) return "None";
  return *value ? "Some(true)" : "Some(false)";
}

}  // namespace

// One check's readings of the machine and the session.
struct HeartbeatTask::Reading {
  bool enforcement_active = false;
  bool ui_alive = false;
  // Whole seconds since the desktop application's last sign of life; sent only while it is not
  // alive.
  std::uint32_t ui_down_secs = 0;
  // Empty when no user is signed in at the console; otherwise whether vantoro.exe is running.
  std::optional<bool> ui_process;
  std::string ext_state;
  std::optional<std::string> gap_cause;
};

std::unique_ptr<HeartbeatSystem> service_heartbeat_system(const HeartbeatSettings& settings) {
  return std::make_unique<ServiceHeartbeatSystem>(settings);
}

std::optional<std::string> heartbeat_address(std::string_view supabase_url, bool http_loopback) {
  const std::string_view base = without_trailing_slashes(supabase_url);
  bool allowed = starts_with_ignoring_case(base, "https://") && base.size() > 8;
  if (!allowed && http_loopback && starts_with_ignoring_case(base, "http://127.0.0.1")) {
    const std::string_view rest = base.substr(16);
    allowed = rest.empty() || rest.front() == ':' || rest.front() == '/';
  }
  if (!allowed) return std::nullopt;
  return std::string(base) + "/rest/v1/rpc/" + std::string(kHeartbeatFunction);
}

HeartbeatTask::HeartbeatTask(HeartbeatSystem& system, SharedSessionState& session, TelemetryState& telemetry,
                             WakeSignal& wake, StopReceiver stop, HeartbeatSettings settings)
    : system_(system),
      session_(session),
      telemetry_(telemetry),
      wake_(wake),
      stop_(std::move(stop)),
      settings_(settings) {
  platform::Clock& clock = system_.clock();
  const platform::Ticks start = clock.interrupt_time();
  const auto period = duration_cast<platform::Ticks>(settings_.period);
  // So that the first check may send at once.
  last_accepted_ = start >= period ? start - period : start;
  // Both baselines start now, so the first suspension measurement covers only time since
  // construction.
  tick_baseline_ = clock.tick_count();
  interrupt_baseline_ = start;
}

// Checks once at once, then on a grid of settings_.check anchored at that first check. A wake cuts
// the wait short and makes the next check send regardless.
void HeartbeatTask::run() {
  platform::Clock& clock = system_.clock();
  const auto grid = duration_cast<platform::Ticks>(settings_.check);
  platform::Ticks next_check = clock.interrupt_time();
  bool woken = false;
  while (true) {
    check(woken);
    // Checks that fell due meanwhile are skipped, not caught up.
    const platform::Ticks now = clock.interrupt_time();
    while (next_check <= now) next_check += grid;
    // Rounded up, so the wait never ends just before the grid point.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_check - now);
    const TaskWaitEnd end = wait_for_task(clock, stop_, wake_, wait);
    // Only Stop ends the loop; a timeout or a wake runs another check.
    if (end == TaskWaitEnd::Stop) break;
    woken = end == TaskWaitEnd::Wake;
  }
  log_info("Telemetrie-Heartbeat-Task beendet (shutdown).");
}

// Growth of tick count beyond growth of interrupt time since the last call is taken as suspended
// time. For example, ticks +900 s and interrupt +60 s give 840 s. Both baselines move on every
// call, and a value that went down counts as zero growth.
std::chrono::seconds HeartbeatTask::suspended_since_last_check() {
  platform::Clock& clock = system_.clock();
  const std::chrono::milliseconds tick = clock.tick_count();
  const platform::Ticks interrupt = clock.interrupt_time();
  const auto tick_growth = tick > tick_baseline_ ? tick - tick_baseline_ : std::chrono::milliseconds(0);
  const auto interrupt_growth = duration_cast<std::chrono::milliseconds>(
      interrupt > interrupt_baseline_ ? interrupt - interrupt_baseline_ : platform::Ticks(0));
  tick_baseline_ = tick;
  interrupt_baseline_ = interrupt;
  if (tick_growth <= interrupt_growth) return seconds(0);
  return duration_cast<seconds>(tick_growth - interrupt_growth);
}

// ui_alive is only ever 0 or 1, so -1 makes the next check that has a context due at once.
void HeartbeatTask::forget_last_sent() {
  last_sent_.session_id.clear();
  last_sent_.ui_alive = -1;
  last_sent_.ui_process = -1;
}

void HeartbeatTask::check(bool woken) {
  const seconds suspended = suspended_since_last_check();
  // Without a telemetry context nothing is sent and the last-sent record is dropped, so a later
  // context sends at once.
  std::optional<records::TelemetryContext> context = lock_telemetry(telemetry_)->context;
  if (!context) {
    forget_last_sent();
    return;
  }
  // A suspension of at least settings_.standby goes to note_gap_cause before the pending gap cause
  // is read below.
  if (suspended >= settings_.standby) {
    log_info("Standby erkannt (" + std::to_string(suspended.count()) +
             "s) → Lücken-Ursache device_sleep vorgemerkt.");
    note_gap_cause(telemetry_, "system_resume");
  }

  Reading reading;
  const std::set<std::string> running = system_.running_exe_set();
  // The session's ui_heartbeat and now are compared on the same interrupt-time scale; a heartbeat
  // ahead of now counts as age zero.
  const platform::Ticks now = system_.clock().interrupt_time();
  platform::Ticks ui_age{};
  {
    // The session lock covers only these reads and the status list, not the process or network
    // calls.
    auto state = lock_session_state(session_);
    reading.enforcement_active = state->active;
    ui_age = now > state->ui_heartbeat ? now - state->ui_heartbeat : platform::Ticks(0);
    reading.ext_state = build_status_list(*state, running, now).overall;
  }
  // For example, with settings_.ui_alive at 30 s, a last sign 29 s ago counts as alive and one 30
  // s ago does not.
  reading.ui_alive = ui_age < duration_cast<platform::Ticks>(settings_.ui_alive);
  // Whole seconds, capped at the 32-bit maximum instead of wrapping.
  reading.ui_down_secs = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      duration_cast<seconds>(ui_age).count(), std::numeric_limits<std::uint32_t>::max()));
  // Looked at only with a console user; otherwise ui_process stays empty and is sent as null.
  if (system_.console_user_sid()) reading.ui_process = running.contains("vantoro.exe");
  reading.gap_cause = lock_telemetry(telemetry_)->pending_gap_cause;

  // With no enforcement and no pending gap cause, the context is cleared and nothing is sent. A
  // pending cause keeps reports going after enforcement ends.
  if (!reading.enforcement_active && !reading.gap_cause) {
    clear_telemetry_context(telemetry_);
    forget_last_sent();
    return;
  }
  // Due on a change of session, UI liveness, UI process (2 stands for unknown) or ext state; on
  // any pending gap cause; on a wake; or once the period has passed since the last accepted send.
  const bool due =
      context->session_id != last_sent_.session_id ||
      static_cast<int>(reading.ui_alive) != last_sent_.ui_alive ||
      (reading.ui_process ? static_cast<int>(*reading.ui_process) : 2) != last_sent_.ui_process ||
      reading.ext_state != last_sent_.ext_state || reading.gap_cause || woken ||
      now - last_accepted_ >= duration_cast<platform::Ticks>(settings_.period);
  if (due) send(*context, reading);
}

void HeartbeatTask::send(const records::TelemetryContext& context, const Reading& reading) {
  // The number is one above the last accepted sequence and is stored only when the backend
  // accepts, so a failed send leaves the next attempt with the same number.
  std::uint64_t number = 0;
  std::optional<std::string> last_local_event;
  json::Array journal;
  {
    auto data = lock_telemetry(telemetry_);
    number = data->hb_seq + 1;
    last_local_event = data->last_local_event;
    for (const JournalEntry& entry : data->journal) {
      json::Object item;
      item.insert_or_assign("kind", json::Value(entry.kind));
      item.insert_or_assign("ts", json::Value(entry.ts));
      journal.emplace_back(std::move(item));
    }
    // The journal is taken out and cleared under the lock before any sending.
    data->journal.clear();
  }
  json::Object body;
  body.insert_or_assign("p_device_token", json::Value(context.device_token));
  body.insert_or_assign("p_session_id", json::Value(context.session_id));
  body.insert_or_assign("p_seq", json::Value(number));
  body.insert_or_assign("p_service_up", json::Value(true));
  body.insert_or_assign("p_ui_alive", json::Value(reading.ui_alive));
  body.insert_or_assign("p_ext_state", json::Value(reading.ext_state));
  body.insert_or_assign("p_enforcement_active", json::Value(reading.enforcement_active));
  body.insert_or_assign("p_last_local_event", optional_value(last_local_event));
  body.insert_or_assign("p_gap_cause", optional_value(reading.gap_cause));
  body.insert_or_assign("p_journal", json::Value(std::move(journal)));
  // p_ui_process is null without a console user, and p_ui_down_secs is null while the application
  // is alive.
  body.insert_or_assign("p_ui_process",
                        reading.ui_process ? json::Value(*reading.ui_process) : json::Value());
  body.insert_or_assign("p_ui_down_secs",
                        reading.ui_alive ? json::Value() : json::Value(std::uint64_t{reading.ui_down_secs}));

  // The address is checked from the context's URL on every send.
  const auto address = heartbeat_address(context.supabase_url, settings_.http_loopback);
  platform::HttpClient* client = system_.http_client();
  // Refused addresses fail as a transport failure does: silently.
  if (!address || client == nullptr) return;
  platform::HttpRequest request =
      rpc_request(BackendConfig{context.supabase_url, context.anon_key}, kHeartbeatFunction, body);
  request.url = *address;
  auto response = client->send(request);
  if (!response) return;
  // Status errors and refusals are logged. Like transport and decoding failures, they leave the
  // sequence, gap cause and last-sent record untouched, so whatever made this send due still
  // stands unless the readings change.
  if (response->status < 200 || response->status > 299) {
    log_error("Telemetrie HTTP " + std::to_string(response->status));
    return;
  }
  auto reply = json::parse(response->body);
  if (!reply) return;
  if (Status outcome = reply_outcome(*reply); !outcome) {
    log_error("Telemetrie RPC abgelehnt: " + outcome.message());
    return;
  }
  {
    auto data = lock_telemetry(telemetry_);
    data->hb_seq = number;
    // Only an accepted heartbeat clears the pending gap cause; a failed save is ignored.
    data->pending_gap_cause.reset();
    (void)save_telemetry_state(*data);
  }
  // Period timing restarts from acceptance, not from the attempt.
  last_accepted_ = system_.clock().interrupt_time();
  last_sent_ = LastSent{context.session_id, static_cast<int>(reading.ui_alive),
                        reading.ui_process ? static_cast<int>(*reading.ui_process) : 2, reading.ext_state};
  log_info("Telemetrie HB gesendet (seq=" + std::to_string(number) +
           ", ui_alive=" + (reading.ui_alive ? "true" : "false") +
           ", ui_prozess=" + shown(reading.ui_process) + ", ext=" + reading.ext_state + ").");
}

// Entry point for the task: the shared pointers keep the session, telemetry and wake objects
// alive. The live system stays alive for the whole run, which lasts until stop.
void heartbeat_task(std::shared_ptr<SharedSessionState> session, std::shared_ptr<TelemetryState> telemetry,
                    std::shared_ptr<WakeSignal> heartbeat_wake, StopReceiver stop,
                    const HeartbeatSettings& settings) {
  auto system = service_heartbeat_system(settings);
  HeartbeatTask(*system, *session, *telemetry, *heartbeat_wake, std::move(stop), settings).run();
}

}  // namespace vantoro::service
