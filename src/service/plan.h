#pragma once

#include <memory>

#include "service/ledger.h"
#include "service/signals.h"

namespace vantoro::service {

// Refreshes every enrolled account's plan until the stop signal changes. No account is
// enrolled in this build, so it only waits for the stop.
void refresh_plans_task(std::shared_ptr<Ledger> ledger, StopReceiver stop);

}  // namespace vantoro::service
