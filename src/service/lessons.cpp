/*
 * Lesson polling only waits for the stop signal, fetching a lesson always fails, and a profile's
 * app_mode sets the plan mode.
 */
#include "service/lessons.h"

namespace vantoro::service {

void poll_lesson_status(std::shared_ptr<SharedSessionState>, std::shared_ptr<Ledger>, StopReceiver stop) {
  stop.wait_changed();
}

Result<SessionLesson> fetch_session_lesson(std::string_view, std::string_view) {
  return make_error("Kein Backend eingebaut");
}

SessionPlan apply_profile_mode(const json::Value& profile) {
  SessionPlan plan;
  const json::Value* mode = profile.find("app_mode");
  const std::string* text = mode == nullptr ? nullptr : mode->as_string();
  // Only the exact string "blocklist" selects blocklist; a missing key, a non-string value or any
  // other text falls back to allowlist.
  plan.mode = text != nullptr && *text == "blocklist" ? "blocklist" : "allowlist";
  return plan;
}

}  // namespace vantoro::service
