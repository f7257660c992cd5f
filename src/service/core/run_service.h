#pragma once

#include <memory>

#include "platform/clock.h"
#include "service/core/stop_acceptance.h"
#include "service/pipe/pipe_server.h"
#include "service/presence/ledger.h"
#include "service/runtime/backend_config.h"
#include "service/runtime/settings.h"
#include "service/runtime/stop_signal.h"
#include "service/runtime/task_runtime.h"
#include "service/sync/heartbeat.h"
#include "service/sync/telemetry.h"
#include "service/update/update_settings.h"

namespace vantoro::service {

// What every part of the running service shares, each object behind its own counted reference.
struct ServiceContext {
  std::shared_ptr<TaskRuntime> runtime;
  std::shared_ptr<TelemetryState> telemetry;
  std::shared_ptr<WakeSignal> heartbeat_wake;
  std::shared_ptr<Ledger> ledger;
  ServiceSettings settings;
  UpdateSettings update;
  HeartbeatSettings heartbeat;
  // The backend built in, or the one a standalone run for tests names.
  BackendSettings backend{backend_config(), {}};
  platform::Clock* clock = &platform::system_clock();
  // Under the service manager: told whether a session runs once it is restored, and of every change.
  std::shared_ptr<StopAcceptance> stop_acceptance;
};

// The service's main: prepares the session state, starts the background work, serves the pipe
// until the stop signal and ends with one bounded logbook upload.
ServeOutcome run_service(StopReceiver stop, const ServiceContext& context);

// Raises STOP for everything run_service started and waits up to the shutdown grace for it to end, its
// threads included: whatever way run_service ended, none of its work outlives the report of the service's
// end or the process (a thread that ends after the libraries' exit clean-up leaks what it set up).
void end_background_work(StopSender& stop, const ServiceContext& context);

}  // namespace vantoro::service
