/*
 * Blocks the update task until the stop signal changes; the session and the ledger go unused.
 */
#include "service/update.h"

namespace vantoro::service {

void update_task(std::shared_ptr<SharedSessionState>, std::shared_ptr<Ledger>, StopReceiver stop) {
  stop.wait_changed();
}

}  // namespace vantoro::service
