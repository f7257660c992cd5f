#pragma once

#include <memory>
#include <optional>

#include "platform/pipe.h"
#include "service/core/run_service.h"
#include "service/runtime/stop_signal.h"
#include "service/session/session_state.h"

namespace vantoro::service {

struct ServeResult {
  ServeOutcome outcome = ServeOutcome::NoPipe;
  // The listening instance on StopRequested; the caller closes it at its end.
  std::optional<platform::PipeServer> listener;
};

// Creates a pipe instance; FIRST claims the name and fails while another server holds it.
// Every client on this machine reaches the one listening socket, so only the first instance is
// ever created here.
Result<platform::PipeServer> create_pipe_instance(std::string_view pipe_name, bool first);

// Claims the pipe (with retries), then accepts clients, each served by a task of its own, until
// the stop signal changes.
ServeResult serve_pipe(StopReceiver stop, const ServiceContext& context,
                       const std::shared_ptr<SharedSessionState>& session);

}  // namespace vantoro::service
