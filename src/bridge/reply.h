#pragma once

#include <string>
#include <variant>
#include <vector>

#include "shared/json/json.h"
#include "shared/records/ipc_response.h"

// The service's reply as the bridge reads it. It is the pipe's IpcResponse, but the bridge accepts more than
// the service writes: `lesson` of EnforcementState and `browsers` of Health may be left out (also at the end
// of the array form), and so may `icon_source` at the end of a DetectedApp array. The records that read alike
// are the shared ones.
namespace vantoro::bridge {

namespace reply {

// The shared records, read with the bridge's defaults (declared below).
struct DetectedApp : records::DetectedApp {};
struct AppList : json::Newtype<std::vector<DetectedApp>> {
  static constexpr std::string_view wire_name = records::response::AppList::wire_name;
};
struct EnforcementState : records::response::EnforcementState {};
struct Health : records::response::Health {};

}  // namespace reply

namespace response = records::response;

using Reply =
    std::variant<response::Success, response::Error, reply::AppList, response::Pong, response::WebRules,
                 response::SessionStatus, reply::EnforcementState, reply::Health, response::Account,
                 response::Plan, response::Decisions, response::Lesson>;

// The bridge's own Error reply.
inline Reply error_reply(std::string message) {
  response::Error error;
  error.value = std::move(message);
  return error;
}

}  // namespace vantoro::bridge

namespace vantoro::json {

template <>
struct Record<bridge::reply::DetectedApp> {
  using T = bridge::reply::DetectedApp;
  static constexpr std::string_view description = "struct DetectedApp";
  static constexpr auto fields =
      std::tuple{field("exe", &T::exe), field("name", &T::name),
                 field("icon_source", &T::icon_source, with_default | omit_when_absent)};
};
template <>
struct Record<bridge::reply::EnforcementState> {
  using T = bridge::reply::EnforcementState;
  static constexpr std::string_view description = "struct variant IpcResponse::EnforcementState";
  static constexpr auto fields = std::tuple{
      field("active", &T::active),
      field("mode", &T::mode),
      field("app_list", &T::app_list),
      field("web_blocking", &T::web_blocking),
      field("timer_remaining", &T::timer_remaining),
      field("lesson", &T::lesson, with_default),
  };
};
template <>
struct Record<bridge::reply::Health> {
  using T = bridge::reply::Health;
  static constexpr std::string_view description = "struct variant IpcResponse::Health";
  static constexpr auto fields =
      std::tuple{field("extension", &T::extension), field("browsers", &T::browsers, with_default)};
};

}  // namespace vantoro::json
