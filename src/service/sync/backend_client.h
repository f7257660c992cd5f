#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"
#include "service/lessons/lesson_poll.h"
#include "service/presence/clock.h"
#include "service/runtime/backend_config.h"
#include "shared/json/value.h"
#include "shared/result.h"

// The one way to the backend's remote functions: POST to /rest/v1/rpc/<function> with the named
// arguments as a compact JSON object, one total time limit per request, and the common reply
// members "ok", "error" and "server_time".
namespace vantoro::service {

inline constexpr std::string_view kNoBackend = "Kein Backend eingebaut";
inline constexpr std::string_view kUndecodableReply = "Antwort nicht dekodierbar";

// When a function's reply hands its "server_time" to the clock.
enum class ServerTimeUse {
  EveryReply,  // every reply that is JSON, whatever its "ok"
  WhenOk,      // only a reply whose "ok" is true
  Never,
};

// The functions the service calls, with how their replies set the clock; unknown names: never.
ServerTimeUse server_time_use(std::string_view function);

// A client whose every request ends within LIMIT.
Result<std::unique_ptr<platform::HttpClient>> make_backend_client(std::chrono::milliseconds limit);
// The same, or when that cannot be made a client of plain default settings; the error when neither can.
Result<std::unique_ptr<platform::HttpClient>> backend_client_or_default(std::chrono::milliseconds limit);

// The request of one call: POST to the function's address with the key as "apikey" and bearer, and BODY
// written compact in byte order of its members.
platform::HttpRequest rpc_request(const BackendConfig& backend, std::string_view function,
                                  const json::Object& body);

// One call of FUNCTION with BODY (members written in byte order of their names), authorised by the
// publishable key. The reply document when the status is 2xx and the body is JSON; its
// "server_time" goes to CLOCK by the function's rule. Errors: the client's text, "HTTP <status>",
// "Antwort nicht dekodierbar".
Result<json::Value> call_backend_function(platform::HttpClient& client, const BackendConfig& backend,
                                          std::string_view function, const json::Object& body, Clock* clock);

// A reply counts only when its "ok" is the JSON value true; otherwise its "error" text (when a
// string, also an empty one), else "unknown".
Status reply_outcome(const json::Value& reply);

// The reply's "server_time" as an instant, when it is an RFC 3339 text.
std::optional<time::Instant> reply_server_time(const json::Value& reply);

// get_device_lesson or get_device_session with a client of its own (the lesson limit), its "server_time"
// handed to CLOCK, the reply read by parse_lesson_reply; "Kein Backend eingebaut" without a backend.
Result<LessonReply> call_lesson_rpc(const BackendSettings& backend, std::string_view function,
                                    const json::Object& body, Clock& clock);

// The lesson of the teacher's live session SESSION_ID (get_device_session).
Result<LessonReply> fetch_session_lesson(const BackendSettings& backend, std::string_view device_token,
                                         std::string_view session_id, Clock& clock);

// A planned lesson by its rule and its start text as the ledger holds it (get_device_lesson).
Result<LessonReply> fetch_device_lesson(const BackendSettings& backend, std::string_view device_token,
                                        const records::ScheduledLesson& lesson, Clock& clock);

}  // namespace vantoro::service
