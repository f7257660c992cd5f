#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/http.h"
#include "service/runtime/stop_signal.h"
#include "service/session/session_state.h"
#include "service/sync/telemetry.h"
#include "shared/json/value.h"

// The telemetry heartbeat (ingest_heartbeat): while a session is protected and the desktop application
// handed over a telemetry context, the service reports that it runs, whether the desktop application is
// alive, what the browser extensions report and why there may have been a gap.
namespace vantoro::service {

// The heartbeat's periods and limits.
struct HeartbeatSettings {
  // Checks run on this grid from the task's start; one that falls due during a check is skipped.
  std::chrono::milliseconds check{5000};
  // Nothing changed: a heartbeat this long after the last accepted one.
  std::chrono::seconds period{150};
  std::chrono::milliseconds request_limit{20000};
  // The desktop application counts as alive while its last heartbeat is younger.
  std::chrono::seconds ui_alive{35};
  // Suspended time from which on a check reports a standby.
  std::chrono::seconds standby{30};
  // Builds for tests only: http to 127.0.0.1 as well as https.
  bool http_loopback = false;
};

// What the heartbeat reads of the machine, so that its tests step a fake clock with a console of their own.
class HeartbeatSystem {
 public:
  virtual ~HeartbeatSystem() = default;
  // Its waits, its tick count and its interrupt time (which stands still while the machine sleeps).
  virtual platform::Clock& clock() = 0;
  // The lower-case names of the running programs.
  virtual std::set<std::string> running_exe_set() = 0;
  // The SID of the user at the console; none when nobody is signed in there.
  virtual std::optional<std::string> console_user_sid() = 0;
  virtual platform::HttpClient* http_client() = 0;
};

// The service's: the system clock, /proc, the console and a client with the heartbeat's limit (a default
// one when that cannot be made).
std::unique_ptr<HeartbeatSystem> service_heartbeat_system(const HeartbeatSettings& settings);

// The address a heartbeat of the context goes to: the context's base without its trailing "/" and the
// function's path. None for anything but https (and, when HTTP_LOOPBACK allows it, http to 127.0.0.1):
// the address comes from a pipe message and the request carries a token and a key.
std::optional<std::string> heartbeat_address(std::string_view supabase_url, bool http_loopback);

class HeartbeatTask {
 public:
  HeartbeatTask(HeartbeatSystem& system, SharedSessionState& session, TelemetryState& telemetry,
                WakeSignal& wake, StopReceiver stop, HeartbeatSettings settings = {});

  // Checks at once, then on the check grid and on every wake-up, until the stop signal.
  void run();
  // One check; WOKEN when a wake-up started it.
  void check(bool woken);

 private:
  // What the last accepted heartbeat reported; the marker values match no reading.
  struct LastSent {
    std::string session_id;
    int ui_alive = -1;
    int ui_process = -1;
    std::string ext_state;
  };
  struct Reading;

  std::chrono::seconds suspended_since_last_check();
  void forget_last_sent();
  void send(const records::TelemetryContext& context, const Reading& reading);

  HeartbeatSystem& system_;
  SharedSessionState& session_;
  TelemetryState& telemetry_;
  WakeSignal& wake_;
  StopReceiver stop_;
  HeartbeatSettings settings_;
  platform::Ticks last_accepted_{};
  LastSent last_sent_;
  std::chrono::milliseconds tick_baseline_{};
  platform::Ticks interrupt_baseline_{};
};

// The service's heartbeat task, until the stop signal.
void heartbeat_task(std::shared_ptr<SharedSessionState> session, std::shared_ptr<TelemetryState> telemetry,
                    std::shared_ptr<WakeSignal> heartbeat_wake, StopReceiver stop,
                    const HeartbeatSettings& settings = {});

}  // namespace vantoro::service
