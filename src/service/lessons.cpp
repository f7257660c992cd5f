#include "service/lessons.h"

namespace vantoro::service {

void poll_lesson_status(std::shared_ptr<SharedSessionState>, std::shared_ptr<Ledger>, StopReceiver stop) {
  stop.wait_changed();
}

}  // namespace vantoro::service
