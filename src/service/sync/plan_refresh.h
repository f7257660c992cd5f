#pragma once

#include <memory>
#include <string_view>

#include "service/presence/ledger.h"
#include "service/runtime/stop_signal.h"
#include "shared/records/plan.h"
#include "shared/result.h"

namespace vantoro::service {

// Refreshes every enrolled account's plan until the stop signal changes. No account is
// enrolled in this build, so it only waits for the stop.
void refresh_plans_task(std::shared_ptr<Ledger> ledger, StopReceiver stop);

// Fetches the plan of the account that DEVICE_TOKEN identifies; the error text is short and
// meant for the student.
Result<records::StudentSnapshot> fetch_plan(std::string_view device_token);

}  // namespace vantoro::service
