#pragma once

#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/pipe.h"
#include "service/pipe/connection.h"
#include "service/runtime/stop_signal.h"
#include "service/runtime/task_runtime.h"

namespace vantoro::service {

// How serving the pipe ended: by the stop signal, or because no first pipe instance could be made; or that
// the service could not tell the manager that it runs and did not serve.
enum class ServeOutcome { StopRequested, NoPipe, NotReported };

struct ServeResult {
  ServeOutcome outcome = ServeOutcome::NoPipe;
  // The listening instance on StopRequested; the caller closes it at its end.
  std::optional<platform::PipeServer> listener;
};

// What the pipe server needs: the tasks for its connections, the clock of its retry pauses, and
// what each connection gets (the pipe settings among it).
struct PipeServerContext {
  std::shared_ptr<TaskRuntime> runtime;
  platform::Clock* clock = &platform::system_clock();
  ConnectionContext connection;
};

// Creates the pipe's listening instance, which claims the name and fails while another server holds it.
// Every client on this machine reaches that one socket, so no further instance is ever created.
Result<platform::PipeServer> create_pipe_instance(std::string_view pipe_name);

// Claims the pipe (with retries), then serves clients until the stop signal changes: one thread
// accepts them and reads their request lines (each within the request limit from its accept, and
// other peers within their share of the slots), a small pool of workers answers them.
ServeResult serve_pipe(StopReceiver stop, const PipeServerContext& context);

}  // namespace vantoro::service
