/*
 * Builds, sends and reads the backend's remote-function calls. rpc_request turns a function name
 * and a JSON object into one POST. call_backend_function sends it through a given client and
 * rejects transport errors, non-2xx statuses and non-JSON bodies. It then hands the reply's
 * server_time to the clock by the per-function table. reply_outcome and reply_server_time read the
 * common reply members. The lesson helpers fill in the named arguments, make a client bounded by
 * the lesson limit and pass the reply to parse_lesson_reply.
 */
#include "service/sync/backend_client.h"

#include <array>
#include <utility>

#include "shared/json/json.h"
#include "shared/time/text.h"

namespace vantoro::service {
namespace {

// One row of the server-time table: a remote function's name and when its replies may set the
// clock.
struct FunctionRule {
  std::string_view function;
  ServerTimeUse server_time;
};

// server_time_use searches this table in order, and a function missing here never sets the clock.
// The lesson and session fetchers take time even from refused replies, while plan and log uploads
// need ok true.
constexpr std::array<FunctionRule, 6> kFunctions = {{
    {"get_device_plan", ServerTimeUse::WhenOk},
    {"get_device_lesson", ServerTimeUse::EveryReply},
    {"get_device_session", ServerTimeUse::EveryReply},
    {"ingest_device_log", ServerTimeUse::WhenOk},
    {"enroll_device", ServerTimeUse::Never},
    {"ingest_heartbeat", ServerTimeUse::Never},
}};

// The time is handed on only when there is a clock and the rule is not Never; WhenOk also needs ok
// to be true. A missing or unparsable server_time is skipped. REQUEST_TICK, the tick taken before
// sending, goes to observe_server_time with the parsed instant.
void hand_on_server_time(const json::Value& reply, ServerTimeUse use, Clock* clock,
                         std::uint64_t request_tick) {
  if (clock == nullptr || use == ServerTimeUse::Never) return;
  if (use == ServerTimeUse::WhenOk && !reply_outcome(reply)) return;
  if (auto server_time = reply_server_time(reply)) observe_server_time(*clock, *server_time, request_tick);
}

}  // namespace

platform::HttpRequest rpc_request(const BackendConfig& backend, std::string_view function,
                                  const json::Object& body) {
  platform::HttpRequest request;
  request.method = "POST";
  request.url = rpc_address(backend, function);
  request.headers = {{"apikey", backend.publishable_key},
                     {"Authorization", "Bearer " + backend.publishable_key},
                     {"Content-Type", "application/json"}};
  request.body = json::to_string(body);
  return request;
}

ServerTimeUse server_time_use(std::string_view function) {
  for (const FunctionRule& rule : kFunctions) {
    if (rule.function == function) return rule.server_time;
  }
  return ServerTimeUse::Never;
}

Result<std::unique_ptr<platform::HttpClient>> make_backend_client(std::chrono::milliseconds limit) {
  platform::HttpSettings settings;
  settings.total_timeout = limit;
  return platform::make_http_client(settings);
}

// The error of make_backend_client is dropped here; only the default client's error can come back.
Result<std::unique_ptr<platform::HttpClient>> backend_client_or_default(std::chrono::milliseconds limit) {
  if (auto client = make_backend_client(limit)) return client;
  return platform::make_http_client({});
}

Result<json::Value> call_backend_function(platform::HttpClient& client, const BackendConfig& backend,
                                          std::string_view function, const json::Object& body, Clock* clock) {
  platform::HttpRequest request = rpc_request(backend, function, body);
  // Taken before the send, so observe_server_time receives the tick at the request's start;
  // without a clock it stays 0 and is not used.
  const std::uint64_t request_tick = clock != nullptr ? tick_count_ms(clock->system) : 0;
  auto response = client.send(request);
  // Transport failures, such as a timeout, come back with the client's own error text unchanged.
  if (!response) return response.error();
  // Any status outside 200..299 is an error before the body is read, even when that body holds ok
  // true; a 300 reply is one example.
  if (response->status < 200 || response->status > 299) {
    return make_error("HTTP " + std::to_string(response->status));
  }
  auto reply = json::parse(response->body);
  // An empty body fails here too; a 204 reply is one example.
  if (!reply) return make_error(std::string(kUndecodableReply));
  // A reply with ok false still reaches this point and is returned as a value, not as an error;
  // the caller reads ok.
  hand_on_server_time(*reply, server_time_use(function), clock, request_tick);
  return reply;
}

// Only the JSON boolean true counts. A string "true", a missing ok, or a reply that is not an
// object falls through to the error text or to "unknown".
Status reply_outcome(const json::Value& reply) {
  const json::Value* ok = reply.find("ok");
  if (ok != nullptr && *ok == json::Value(true)) return {};
  const json::Value* error = reply.find("error");
  if (error != nullptr && error->as_string() != nullptr) return make_error(*error->as_string());
  return make_error("unknown");
}

// A number, or a text that parse_timestamp rejects, gives no time.
std::optional<time::Instant> reply_server_time(const json::Value& reply) {
  const json::Value* member = reply.find("server_time");
  if (member == nullptr || member->as_string() == nullptr) return std::nullopt;
  auto parsed = time::parse_timestamp(*member->as_string());
  if (!parsed) return std::nullopt;
  return *parsed;
}

Result<LessonReply> call_lesson_rpc(const BackendSettings& backend, std::string_view function,
                                    const json::Object& body, Clock& clock) {
  // Checked before any client is made, so without a backend config no request is attempted.
  if (!backend.config) return make_error(std::string(kNoBackend));
  // Each lesson call makes its own client bounded by limits.lesson and does not share one.
  auto client = make_backend_client(backend.limits.lesson);
  if (!client) return client.error();
  auto reply = call_backend_function(**client, *backend.config, function, body, &clock);
  if (!reply) return reply.error();
  // ok is not checked here; the whole reply goes to parse_lesson_reply.
  return parse_lesson_reply(*reply);
}

Result<LessonReply> fetch_session_lesson(const BackendSettings& backend, std::string_view device_token,
                                         std::string_view session_id, Clock& clock) {
  json::Object body;
  // Argument names carry the p_ prefix that the remote functions take.
  body.insert_or_assign("p_device_token", json::Value(device_token));
  body.insert_or_assign("p_session_id", json::Value(session_id));
  return call_lesson_rpc(backend, "get_device_session", body, clock);
}

Result<LessonReply> fetch_device_lesson(const BackendSettings& backend, std::string_view device_token,
                                        const records::ScheduledLesson& lesson, Clock& clock) {
  json::Object body;
  body.insert_or_assign("p_device_token", json::Value(device_token));
  body.insert_or_assign("p_schedule_id", json::Value(lesson.schedule_id));
  body.insert_or_assign("p_scheduled_start_at", json::Value(lesson.start));
  return call_lesson_rpc(backend, "get_device_lesson", body, clock);
}

}  // namespace vantoro::service
