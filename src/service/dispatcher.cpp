/*
 * Checks the command variant for Ping alone with std::holds_alternative. The peer, session,
 * telemetry and ledger arguments are accepted but never read, so no command handled here changes
 * shared state.
 */
#include "service/dispatcher.h"

#include <string>

namespace vantoro::service {

records::IpcResponse handle_command(records::IpcCommand command, const PipePeer&,
                                    const std::shared_ptr<SharedSessionState>&,
                                    const std::shared_ptr<TelemetryState>&, const std::shared_ptr<Ledger>&) {
  if (std::holds_alternative<records::command::Ping>(command)) return records::response::Pong{};
  return records::response::Error{{"Diese Anfrage wird von diesem Service noch nicht unterstützt."}};
}

}  // namespace vantoro::service
