#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/lessons/participation.h"
#include "service/runtime/stop_signal.h"
#include "service/session/session_state.h"
#include "shared/json/value.h"
#include "shared/records/ledger_records.h"
#include "shared/records/lesson_ref.h"
#include "shared/result.h"
#include "shared/time/instant.h"

// Following the live state of the current lesson at the backend: the reply of get_device_lesson and
// get_device_session, and the task that re-applies the lesson's profile and end or ends it.
namespace vantoro::service {

inline constexpr std::string_view kLessonWithoutEnd = "Lektion ohne Ende";
inline constexpr std::string_view kLessonWithoutProfile = "Lektion ohne Profil";

// The backend's reading of a lesson.
struct LessonReply {
  std::string ends_at;
  // The lesson the reply names: a planned one's rule and start, a live session's id, or both.
  records::LessonRef lesson;
  std::optional<std::string> class_id;
  // When the teacher started the live session.
  std::optional<std::string> started_at;
  // A JSON object: the teacher's profile.
  json::Value profile;
};

// A reply counts when its "ok" is true and it has its end and profile; members of another type count as
// absent. The error is the backend's "error", "unknown", "Lektion ohne Ende" or "Lektion ohne Profil".
Result<LessonReply> parse_lesson_reply(const json::Value& reply);

// A lesson named by a reference, with its optional start and its end.
struct LessonTimes {
  records::Lesson lesson;
  std::optional<time::Instant> start;
  time::Instant end{};
  bool operator==(const LessonTimes&) const = default;
};

// The lesson REF names, ending at END_TEXT (RFC 3339); none when the end does not read or the
// reference names neither a planned occurrence nor a live session.
std::optional<LessonTimes> lesson_from_ref(const records::LessonRef& ref, std::string_view end_text);

struct LessonPollSettings {
  std::chrono::milliseconds period{300'000};
  std::chrono::milliseconds retry{30'000};
};

// What the poll asks of the ledger, the backend and the stop signal.
class LessonPollSystem {
 public:
  virtual ~LessonPollSystem() = default;
  // Until the stop signal, the poll's wake-up or PERIOD.
  virtual TaskWaitEnd wait(std::chrono::milliseconds period) = 0;
  virtual time::Instant clock_now() = 0;
  virtual std::optional<CurrentLessonSummary> current_lesson() = 0;
  virtual std::optional<std::string> device_token_for(std::string_view student) = 0;
  // get_device_lesson for a planned lesson (its start text as the ledger holds it), get_device_session for a
  // live one.
  virtual Result<LessonReply> ask_backend(std::string_view device_token, const records::Lesson& lesson) = 0;
  virtual bool confirm_lesson(std::string_view student, const records::Lesson& lesson,
                              time::Instant ends_at) = 0;
  virtual bool end_by_teacher(std::string_view student, const records::Lesson& lesson) = 0;
};

// Checks the current lesson after each wait until the stop signal; the first check after a whole period.
void run_lesson_poll(LessonPollSystem& system, SharedSessionState& session,
                     const LessonPollSettings& settings = {});

// One check; gives the wait before the next one.
std::chrono::milliseconds check_lesson_status(LessonPollSystem& system, SharedSessionState& session,
                                              const LessonPollSettings& settings);

}  // namespace vantoro::service
