#pragma once

#include <memory>

#include "service/ledger.h"
#include "service/session_state.h"
#include "service/signals.h"

namespace vantoro::service {

// The timer and watchdog thread's body; ends when the stop signal changes. Session countdown,
// emergency stop and the desktop application's watch come with the timer module.
void run_timer_thread(std::shared_ptr<SharedSessionState> session, std::shared_ptr<Ledger> ledger,
                      StopReceiver stop);

}  // namespace vantoro::service
