#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/json/json.h"
#include "shared/records/ipc_command.h"
#include "shared/records/ipc_response.h"
#include "shared/records/lesson_ref.h"
#include "shared/result.h"

// The pipe records as the desktop app writes and reads them. Requests are the shared IpcCommand, written by
// json::to_string. Replies are the shared IpcResponse with the desktop's one default: a Health
// reply may leave out `browsers` (also at the end of the array form), read as an empty list. Every other
// payload reads as the shared records do, so the desktop is nowhere stricter than what the service writes.
namespace vantoro::desktop {

namespace reply {

struct Health : records::response::Health {};

}  // namespace reply

namespace response = records::response;

// The service's IpcResponse as the desktop reads it; alternatives in wire order.
using Reply =
    std::variant<response::Success, response::Error, response::AppList, response::Pong, response::WebRules,
                 response::SessionStatus, response::EnforcementState, reply::Health, response::Account,
                 response::Plan, response::Decisions, response::Lesson>;

// Reads one trimmed reply line. Errors are the reader's messages with " at line L column C", except the
// invalid-type message for a variant with data written as a bare string, which has no position. Nothing of a
// reply that fails survives.
Result<Reply> parse_reply(std::string_view text);

// The one-line debug form of a reply for log lines: the variant's name and its payload, as
// Name, Name("text") or Name { field: value, ... }; optional values as None or Some(value), JSON values as
// their compact text.
std::string debug_text(const Reply& reply);

}  // namespace vantoro::desktop

namespace vantoro::json {

template <>
struct Record<desktop::reply::Health> {
  using T = desktop::reply::Health;
  static constexpr std::string_view description = "struct variant IpcResponse::Health";
  static constexpr auto fields =
      std::tuple{field("extension", &T::extension), field("browsers", &T::browsers, with_default)};
};

}  // namespace vantoro::json
