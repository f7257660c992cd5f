/*
 * Turns the pipe reply and the records it carries into compact JSON text and back by handing each
 * case to the json library; each reader returns a Result holding either the record or the
 * library's error message.
 */
#include "shared/records/ipc_response.h"

namespace vantoro::records {

std::string write_ipc_response(const IpcResponse& response) {
  // Most replies are short; one allocation covers them.
  constexpr std::size_t kInitialCapacity = 128;
  std::string out;
  out.reserve(kInitialCapacity);
  // Appends into the reserved empty string, so a reply up to that size needs one allocation;
  // longer replies grow the string as usual.
  json::append(out, response);
  return out;
}

std::string write_lesson_state(const LessonState& state) { return json::to_string(state); }
std::string write_browser_health(const BrowserHealth& health) { return json::to_string(health); }
std::string write_detected_app(const DetectedApp& app) { return json::to_string(app); }

Result<IpcResponse> read_ipc_response(std::string_view bytes) { return json::from_text<IpcResponse>(bytes); }
Result<LessonState> read_lesson_state(std::string_view text) { return json::from_text<LessonState>(text); }
Result<BrowserHealth> read_browser_health(std::string_view text) {
  return json::from_text<BrowserHealth>(text);
}
Result<DetectedApp> read_detected_app(std::string_view text) { return json::from_text<DetectedApp>(text); }

}  // namespace vantoro::records
