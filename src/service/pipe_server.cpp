/*
 * Claims the service's named pipe with bounded retries, then accepts connections until the stop
 * signal and hands each one to the task runtime. claim_pipe creates the first pipe instance,
 * logging some of the failed attempts and pausing between them on the context clock. serve_pipe
 * then runs a watcher thread that interrupts the blocking accept once the stop value changes.
 */
#include "service/pipe_server.h"

#include <thread>

#include "service/connection.h"
#include "service/service_helpers.h"
#include "service/service_log.h"

namespace vantoro::service {
namespace {

constexpr int kAlwaysLoggedAttempts = 3;
constexpr int kLogEveryNthAttempt = 5;

bool attempt_is_logged(int attempt) {
  // Attempts 1 to 3 and every fifth one are logged: 4 is skipped, 5 is logged, 29 is skipped, 30
  // is logged.
  return attempt <= kAlwaysLoggedAttempts || attempt % kLogEveryNthAttempt == 0;
}

std::optional<platform::PipeServer> claim_pipe(const ServiceContext& context) {
  const PipeSettings& pipe = context.settings.pipe;
  for (int attempt = 1;; ++attempt) {
    auto instance = create_pipe_instance(pipe.name, true);
    if (instance.ok()) {
      if (attempt > 1) log_info("Pipe erstellt nach " + std::to_string(attempt) + " Versuchen.");
      return std::move(*instance);
    }
    if (attempt_is_logged(attempt)) {
      log_error("Pipe-Erstellung fehlgeschlagen (Versuch " + std::to_string(attempt) + "/" +
                std::to_string(pipe.first_instance_attempts) + "): " + instance.message());
    }
    // The pause comes after this check, so N attempts have N-1 pauses.
    if (attempt >= pipe.first_instance_attempts) {
      log_error("Konnte Pipe nach " + std::to_string(pipe.first_instance_attempts) +
                " Versuchen nicht erstellen. Beende.");
      return std::nullopt;
    }
    context.clock->sleep_for(pipe.attempt_pause);
  }
}

}  // namespace

Result<platform::PipeServer> create_pipe_instance(std::string_view pipe_name, bool first) {
  // Only the first instance can be created here; asking for a later one gets this error.
  if (!first) return make_error("Weitere Pipe-Instanzen teilen sich den ersten Socket.");
  return platform::PipeServer::create_first_instance(pipe_name);
}

ServeResult serve_pipe(StopReceiver stop, const ServiceContext& context,
                       const std::shared_ptr<SharedSessionState>& session) {
  std::optional<platform::PipeServer> listener = claim_pipe(context);
  // Without a pipe, neither the watcher nor the accept loop starts, so the stop signal is never
  // looked at.
  if (!listener) return {ServeOutcome::NoPipe, std::nullopt};
  log_info("Pipe bereit. Warte auf Verbindungen...");

  // The stop signal interrupts the waiting accept; a stop sent before this point is seen at once.
  platform::PipeServer& server = *listener;
  // Captures the server by reference; the thread is joined before listener leaves this function.
  std::thread stop_watch([&server, watcher = stop]() mutable {
    watcher.wait_changed();
    server.interrupt();
  });

  const ConnectionContext connection_context{session, context.telemetry, context.ledger,
                                             context.settings.pipe, install_dir()};
  for (;;) {
    auto accepted = server.accept();
    // An ok result with no connection is the watcher's interrupt and the loop's only exit.
    if (accepted.ok() && !accepted->has_value()) break;
    if (!accepted.ok()) {
      log_error("Pipe connect Fehler: " + accepted.message());
      // Pauses before retrying, so a repeating accept error does not spin.
      context.clock->sleep_for(context.settings.pipe.connect_failure_pause);
      continue;
    }
    // The task captures the connection through a shared pointer, and the connection is moved out
    // to serve_connection when the task runs.
    auto connection = std::make_shared<platform::PipeConnection>(std::move(**accepted));
    context.runtime->spawn(
        [connection, connection_context] { serve_connection(std::move(*connection), connection_context); });
  }
  stop_watch.join();
  log_info("Shutdown-Signal empfangen. Service wird beendet.");
  return {ServeOutcome::StopRequested, std::move(listener)};
}

}  // namespace vantoro::service
