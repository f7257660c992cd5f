#pragma once

#include <memory>

#include "service/ledger.h"
#include "service/session_state.h"
#include "service/signals.h"

namespace vantoro::service {

// Follows the current lesson's live state until the stop signal changes. Without lessons in
// this build it only waits for the stop.
void poll_lesson_status(std::shared_ptr<SharedSessionState> session, std::shared_ptr<Ledger> ledger,
                        StopReceiver stop);

}  // namespace vantoro::service
