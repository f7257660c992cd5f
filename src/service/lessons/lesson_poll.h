#pragma once

#include <memory>
#include <optional>
#include <string>

#include "service/runtime/stop_signal.h"
#include "service/session/session_state.h"
#include "shared/json/value.h"
#include "shared/records/lesson_ref.h"
#include "shared/result.h"

namespace vantoro::service {

// The presence ledger; the lesson poll and the sign-in hold it without looking inside.
struct Ledger;

// The backend's reply for a teacher's live session.
struct SessionLesson {
  std::string ends_at;
  records::LessonRef lesson;
  std::optional<std::string> class_id;
  // When the teacher started the live session.
  std::optional<std::string> started_at;
  json::Value profile;
};

// Follows the current lesson's live state until the stop signal changes. Without lessons in
// this build it only waits for the stop.
void poll_lesson_status(std::shared_ptr<SharedSessionState> session, std::shared_ptr<Ledger> ledger,
                        StopReceiver stop);

// Asks the backend for the lesson of the live session SESSION_ID; the error text is meant for
// the student.
Result<SessionLesson> fetch_session_lesson(std::string_view device_token, std::string_view session_id);

}  // namespace vantoro::service
