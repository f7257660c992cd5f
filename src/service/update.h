#pragma once

#include <memory>

#include "service/ledger.h"
#include "service/session_state.h"
#include "service/signals.h"

namespace vantoro::service {

// Looks for signed updates until the stop signal changes. No update feed is built into this
// program yet, so it only waits for the stop.
void update_task(std::shared_ptr<SharedSessionState> session, std::shared_ptr<Ledger> ledger,
                 StopReceiver stop);

}  // namespace vantoro::service
