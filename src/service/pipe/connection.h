#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/pipe.h"
#include "service/pipe/peers.h"
#include "service/presence/ledger.h"
#include "service/runtime/backend_config.h"
#include "service/runtime/settings.h"
#include "service/session/session_state.h"
#include "service/sync/telemetry.h"

namespace vantoro::service {

// What each connection task holds: its own references on the shared objects.
struct ConnectionContext {
  std::shared_ptr<SharedSessionState> session;
  std::shared_ptr<TelemetryState> telemetry;
  std::shared_ptr<Ledger> ledger;
  PipeSettings pipe;
  BackendSettings backend;
  // The service's own folder, where the desktop application and the bridge must lie.
  std::optional<std::string> service_dir;
};

// One exchange: read one request line, classify the client, dispatch, write one reply line,
// disconnect. A request that cannot be read or parsed gets no reply and leaves no trace.
void serve_connection(platform::PipeConnection connection, const ConnectionContext& context);

// The reply line (with its line feed) for one request line, or none when it gets no reply.
// CLASSIFY is asked only for a request that parsed.
std::optional<std::string> answer_request_line(std::string_view line, const ConnectionContext& context,
                                               const std::function<PipePeer()>& classify);

}  // namespace vantoro::service
