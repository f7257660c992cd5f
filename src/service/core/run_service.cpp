/*
 * Runs the service from start to stop: it consumes the restart flag, prepares and restores the
 * shared session state, reports session activity to the manager, spawns the background tasks,
 * serves the pipe until the stop signal and ends with one bounded logbook upload. The session
 * state and the context's shared pointers are captured by every spawned task and by the pipe
 * connections. Activity reporting is wired before any task starts, so the first report is the
 * restored state. end_background_work is the other half: it raises stop and waits for the
 * runtime's threads.
 */
#include "service/core/run_service.h"

#include "platform/files.h"
#include "service/core/lesson_poll_system.h"
#include "service/core/timer_system.h"
#include "service/core/update_system.h"
#include "service/install/provision.h"
#include "service/pipe/pipe_server.h"
#include "service/runtime/processes.h"
#include "service/runtime/service_log.h"
#include "service/runtime/state_file.h"
#include "service/session/session_state.h"
#include "service/session/timer.h"
#include "service/sync/heartbeat.h"
#include "service/sync/logbook_upload.h"
#include "service/sync/plan_refresh.h"
#include "service/update/update.h"

namespace vantoro::service {
namespace {

// Reads and removes the flag in one step, so a later start counts as a restart only if a new flag
// has been written.
bool take_session_was_active_flag() {
  // The service writes the flag as a file; a link in its place is somebody else's.
  if (keep_link_aside(kSessionWasActiveFlag)) return false;
  if (!state_file_exists(kSessionWasActiveFlag)) return false;
  (void)platform::remove_file(kSessionWasActiveFlag);
  log_info("Service wurde während aktiver Session neu gestartet (was_restarted=true).");
  return true;
}

void start_background_work(const StopReceiver& stop, const ServiceContext& context,
                           const std::shared_ptr<SharedSessionState>& session) {
  TaskRuntime& runtime = *context.runtime;
  // Only the timer's spawn result is acted on; if any other task fails to spawn, the service
  // starts without it.
  runtime.spawn(
      [ledger = context.ledger, backend = context.backend, stop] { upload_logbook(ledger, backend, stop); });
  runtime.spawn([ledger = context.ledger, backend = context.backend, stop] {
    refresh_plans_task(ledger, backend, stop);
  });
  runtime.spawn([session, ledger = context.ledger, backend = context.backend, stop] {
    poll_lesson_status(session, ledger, backend, stop);
  });
  runtime.spawn([session, ledger = context.ledger, stop, settings = context.update] {
    update_task(session, ledger, stop, settings);
  });
  // Without the timer the service cannot guard a session, so a timer that cannot start ends the service.
  if (!runtime.spawn([session, ledger = context.ledger, stop, settings = context.settings.timer] {
        run_timer_thread(session, ledger, stop, settings);
      })) {
    panic("Timer-Thread nicht gestartet.");
  }
  runtime.spawn([session, telemetry = context.telemetry, wake = context.heartbeat_wake, stop,
                 settings = context.heartbeat] { heartbeat_task(session, telemetry, wake, stop, settings); });
}

// From here on the manager hears whether the service may be stopped; the first report is the running one.
Status watch_session_activity(const ServiceContext& context, SharedSessionState& session) {
  const auto& acceptance = context.stop_acceptance;
  // Without a stop acceptance nothing is reported and the start goes on.
  if (!acceptance) return {};
  // The restored state is reported first, and a failure here aborts the start.
  if (Status s = acceptance->session_active(session.state.active); !s) return s;
  // Once running, a failed report of a later change is only logged; it cannot stop the service.
  session.activity_changed = [acceptance](bool active) {
    if (Status s = acceptance->session_active(active); !s) log_error("Service-Fehler: " + s.message());
  };
  return {};
}

}  // namespace

ServeOutcome run_service(StopReceiver stop, const ServiceContext& context) {
  log_info("Vantoro Service gestartet.");
  install_panic_hook();
  log_damaged_registry_hives();
  // The provisioning result is ignored, so a failure does not stop the start.
  if (!is_bridge_provisioned()) (void)provision_native_messaging();

  const bool was_restarted = take_session_was_active_flag();
  auto session = create_session_state();
  session->state.was_restarted = was_restarted;
  session->frozen_end_grace = context.settings.frozen_end_grace;
  // Session code reads trusted time from the ledger's clock through this closure rather than
  // holding the ledger itself.
  session->trusted_now = [ledger = context.ledger] { return trusted_clock_now(*ledger->clock); };
  // Restoring uses both the plain unix time and the ledger's trusted time; whether it succeeded
  // feeds the restart-cause report.
  const bool restored =
      restore_session(session->state, now_unix(), trusted_clock_now(*context.ledger->clock));
  const bool clean_stop = take_clean_stop();
  note_restart_cause(*context.telemetry, restored, was_restarted, clean_stop);
  if (Status s = watch_session_activity(context, *session); !s) {
    log_error("Service-Fehler: " + s.message());
    // Returns before any task or the pipe is started, so there is nothing to stop here.
    return ServeOutcome::NotReported;
  }

  start_background_work(stop, context, session);

  const PipeServerContext pipe_context{
      context.runtime, context.clock,
      ConnectionContext{session, context.telemetry, context.ledger, context.settings.pipe, context.backend,
                        install_dir()}};
  ServeResult served = serve_pipe(stop, pipe_context);
  // Without a pipe the final upload is skipped and the outcome is passed straight up.
  if (served.outcome == ServeOutcome::NoPipe) return ServeOutcome::NoPipe;

  upload_logbook_at_stop(context.ledger, context.backend, *context.runtime,
                         context.settings.final_upload_timeout);
  log_info("Service beendet.");
  // The listener is dropped only after the final upload has finished.
  served.listener.reset();
  return ServeOutcome::StopRequested;
}

void end_background_work(StopSender& stop, const ServiceContext& context) {
  // Stop is raised first so tasks can end on their own; shutdown then waits up to the grace for
  // their threads.
  stop.send(true);
  context.runtime->shutdown(context.settings.runtime_shutdown_grace);
}

}  // namespace vantoro::service
