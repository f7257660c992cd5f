#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/pipe.h"
#include "service/pipe/known_bridges.h"
#include "service/pipe/peers.h"
#include "service/presence/ledger.h"
#include "service/runtime/backend_config.h"
#include "service/runtime/settings.h"
#include "service/session/session_state.h"
#include "service/sync/telemetry.h"
#include "shared/records/ipc_command.h"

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

// The client at the other end of CONNECTION, as the peer check tells it. The check reads the process by its
// id: what it tells is the client's only when CONNECTION's peer_process(), asked after it, has an instance.
// A process found to be the bridge is kept in BRIDGES, and its later connections are taken for the bridge
// without a look at its starter.
PipePeer classify_peer(const platform::PipeConnection& connection, const ConnectionContext& context,
                       KnownBridges& bridges);

// The request of a LINE as read (line feed included); none when it gets no reply: empty, not UTF-8 or
// not a request. Such a line leaves no trace.
std::optional<records::IpcCommand> read_request(std::string_view line);

// The reply line (with its line feed) to PEER's COMMAND.
std::string answer_command(records::IpcCommand command, const PipePeer& peer,
                           const ConnectionContext& context);

// Writes REPLY (within the request limit) and ends the exchange.
void send_reply(platform::PipeConnection connection, std::string_view reply,
                const ConnectionContext& context);

// The reply line (with its line feed) for one request line, or none when it gets no reply.
// CLASSIFY is asked only for a request that parsed.
std::optional<std::string> answer_request_line(std::string_view line, const ConnectionContext& context,
                                               const std::function<PipePeer()>& classify);

}  // namespace vantoro::service
