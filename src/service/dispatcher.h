#pragma once

#include <memory>

#include "service/ledger.h"
#include "service/peers.h"
#include "service/session_state.h"
#include "service/telemetry.h"
#include "shared/records/ipc_command.h"
#include "shared/records/ipc_response.h"

namespace vantoro::service {

// Gives a request its meaning and produces its one reply. This build answers Ping; every other
// request is refused with an Error until its handling arrives.
records::IpcResponse handle_command(records::IpcCommand command, const PipePeer& peer,
                                    const std::shared_ptr<SharedSessionState>& session,
                                    const std::shared_ptr<TelemetryState>& telemetry,
                                    const std::shared_ptr<Ledger>& ledger);

}  // namespace vantoro::service
