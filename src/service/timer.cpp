/*
 * Blocks the timer thread until the stop signal changes; the session and the ledger go unused.
 */
#include "service/timer.h"

namespace vantoro::service {

void run_timer_thread(std::shared_ptr<SharedSessionState>, std::shared_ptr<Ledger>, StopReceiver stop) {
  stop.wait_changed();
}

}  // namespace vantoro::service
