#pragma once

#include <string>
#include <utility>
#include <variant>

#include "desktop/commands/registry.h"
#include "desktop/core/pipe_client.h"

// How the relaying commands turn one exchange with the service into their result.
namespace vantoro::desktop::commands {

// The result of an exchange through send_expect_success: the Success text as a JSON string.
inline CommandResult success_text(Result<std::string> sent) {
  if (!sent.ok()) return sent.error();
  return json::to_string(*sent);
}

// Accepts exactly one reply variant, EXPECTED, and builds the result from it with BUILD; an Error reply gives
// its text, any other variant "Unerwartete Antwort vom Service", a failed exchange its text.
template <class Expected, class Build>
CommandResult expect_reply(Result<Reply> reply, Build&& build) {
  if (!reply.ok()) return reply.error();
  if (auto* expected = std::get_if<Expected>(&*reply)) return std::forward<Build>(build)(*expected);
  if (auto* error = std::get_if<response::Error>(&*reply)) return make_error(std::move(error->value));
  return make_error(std::string(kUnexpectedReply));
}

}  // namespace vantoro::desktop::commands
