#include "service/core/service_main.h"

#include <iostream>

#include "platform/eventlog.h"
#include "platform/win_error.h"
#include "service/core/command_line.h"
#include "service/core/control_handler.h"
#include "service/core/run_service.h"
#include "service/core/service_folders.h"
#include "service/presence/reconcile.h"
#include "service/runtime/service_log.h"

namespace vantoro::service {
namespace {

// The controls the running service takes: stop (not during a session), shutdown, power, session, preshutdown,
// time.
constexpr std::uint32_t kAcceptedControls = platform::kAcceptStop | platform::kAcceptShutdown |
                                            platform::kAcceptPowerEvent | platform::kAcceptSessionChange |
                                            platform::kAcceptPreshutdown | platform::kAcceptTimeChange;
constexpr std::uint32_t kStartPendingCheckpoint = 1;
// An error end reports this, so the manager counts the stop as a failure (ERROR_SERVICE_SPECIFIC_ERROR with
// the service's own code 1).
constexpr std::uint32_t kServiceSpecificError = 1066;
constexpr std::uint32_t kFailedExitCode = 1;

platform::ServiceStatus status_of(std::uint32_t state, std::uint32_t accepted = 0,
                                  std::uint32_t check_point = 0, std::chrono::milliseconds wait_hint = {}) {
  platform::ServiceStatus status;
  status.current_state = state;
  status.controls_accepted = accepted;
  status.check_point = check_point;
  status.wait_hint_ms = static_cast<std::uint32_t>(wait_hint.count());
  return status;
}

platform::ServiceStatus failed_stop() {
  platform::ServiceStatus status = status_of(platform::kServiceStopped);
  status.win32_exit_code = kServiceSpecificError;
  status.service_specific_exit_code = kFailedExitCode;
  return status;
}

// Logs the error and, once the handler is registered, tells the manager that the service stopped because of
// it.
void error_end(ServiceManagerLink* registered, const Error& error) {
  log_error("Service-Fehler: " + error.message);
  if (registered != nullptr) (void)registered->report(failed_stop());
}

}  // namespace

Status SystemServiceManagerLink::register_handler(platform::ControlHandler handler) {
  auto handle = platform::register_service_control_handler(kServiceName, std::move(handler));
  if (!handle.ok()) return handle.error();
  handle_.emplace(std::move(*handle));
  return {};
}

Status SystemServiceManagerLink::report(const platform::ServiceStatus& status) {
  return platform::set_service_status(*handle_, status);
}

Status SystemServiceManagerLink::register_display_notifications() {
  return platform::register_power_setting_notification(*handle_, platform::kConsoleDisplayStateGuid);
}

void run_as_service(ServiceManagerLink& manager, const RunSettings& run) {
  const ServiceSettings& settings = run.service;
  auto [stop_sender, stop_receiver] = make_stop_signal();
  if (Status secured = secure_folders_and_open_log(); !secured) {
    // Without its folder the service has no log, and started by the manager no console either: the one line
    // that says why goes to the event log. Stopped with an error, so the manager's failure actions try the
    // start again.
    (void)platform::report_error_event(kServiceName, "Service-Fehler: " + secured.message());
    const Status registered =
        manager.register_handler([](std::uint32_t, std::uint32_t, const platform::ControlData&) {
          return platform::kErrorCallNotImplemented;
        });
    return error_end(registered.ok() ? &manager : nullptr, secured.error());
  }
  auto control = std::make_shared<ControlContext>();
  control->ledger_slot = std::make_shared<LedgerSlot>();
  control->telemetry = load_telemetry_state(run.backend.config);
  control->heartbeat_wake = std::make_shared<WakeSignal>();
  control->stop.emplace(std::move(stop_sender));
  // Running is reported once the session state is known, with Stop accepted only while no session runs.
  control->stop_acceptance = std::make_shared<StopAcceptance>([&manager](bool accepts_stop) {
    return manager.report(
        status_of(platform::kServiceRunning,
                  accepts_stop ? kAcceptedControls : kAcceptedControls & ~platform::kAcceptStop));
  });

  // The handler keeps its objects alive for as long as the manager may call it.
  const Status registered = manager.register_handler(
      [control](std::uint32_t code, std::uint32_t event_type, const platform::ControlData& data) {
        return service_control_handler(*control, code, event_type, data);
      });
  if (!registered.ok()) return error_end(nullptr, registered.error());

  if (Status s = manager.report(status_of(platform::kServiceStartPending, 0, kStartPendingCheckpoint,
                                          settings.start_pending_wait_hint));
      !s.ok()) {
    return error_end(&manager, s.error());
  }
  std::shared_ptr<Ledger> ledger =
      reconcile_at_start(platform::system_clock(), platform::system_registry(), settings.start);
  control->ledger_slot->fill(ledger);
  if (!manager.register_display_notifications().ok()) log_error("Bildschirm-Meldungen nicht registriert.");
  ServiceContext context;
  context.runtime = TaskRuntime::create();
  context.telemetry = control->telemetry;
  context.heartbeat_wake = control->heartbeat_wake;
  context.ledger = ledger;
  context.settings = settings;
  context.update = run.update;
  context.backend = run.backend;
  context.heartbeat = run.heartbeat;
  context.stop_acceptance = control->stop_acceptance;
  // A service that could not claim its pipe has failed, so the manager's failure actions get to restart it.
  const bool served = run_service(stop_receiver, context) == ServeOutcome::StopRequested;
  control->stop_acceptance->close();
  end_background_work(*control->stop, context);
  const Status stopped = manager.report(served ? status_of(platform::kServiceStopped) : failed_stop());
  if (!stopped.ok()) log_error("Service-Fehler: " + stopped.message());
}

int run_under_service_manager() {
  const Result<RunSettings> settings = run_settings();
  if (!settings) {
    std::cerr << settings.message() << "\n";
    return 1;
  }
  const Status dispatched =
      platform::run_service_dispatcher(kServiceName, [&settings](const std::vector<std::string>&) {
        SystemServiceManagerLink manager;
        run_as_service(manager, *settings);
      });
  if (dispatched.ok()) return 0;
  std::cerr << "Konnte nicht als Service starten: " << dispatched.message()
            << ". Verwende --standalone fuer Dev-Modus.\n";
  return 1;
}

}  // namespace vantoro::service
