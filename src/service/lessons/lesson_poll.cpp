#include "service/lessons/lesson_poll.h"

namespace vantoro::service {

void poll_lesson_status(std::shared_ptr<SharedSessionState>, std::shared_ptr<Ledger>, StopReceiver stop) {
  stop.wait_changed();
}

Result<SessionLesson> fetch_session_lesson(std::string_view, std::string_view) {
  return make_error("Kein Backend eingebaut");
}

}  // namespace vantoro::service
