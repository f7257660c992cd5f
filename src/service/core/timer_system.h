#pragma once

#include <memory>

#include "service/presence/ledger.h"
#include "service/runtime/settings.h"
#include "service/runtime/stop_signal.h"
#include "service/session/session_state.h"

namespace vantoro::service {

// The service's timer thread; returns after the stop signal.
void run_timer_thread(std::shared_ptr<SharedSessionState> session, std::shared_ptr<Ledger> ledger,
                      StopReceiver stop, const TimerSettings& settings = {});

}  // namespace vantoro::service
