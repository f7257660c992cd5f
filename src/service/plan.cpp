/*
 * Waits for the stop signal to change and leaves the ledger untouched.
 */
#include "service/plan.h"

namespace vantoro::service {

void refresh_plans_task(std::shared_ptr<Ledger>, StopReceiver stop) { stop.wait_changed(); }

}  // namespace vantoro::service
