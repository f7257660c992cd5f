/*
 * Turns a process's user SID lookup into an optional, discarding any error.
 */
#include "service/accounts.h"

namespace vantoro::service {

std::optional<std::string> token_user_sid(const platform::Process& process) {
  auto sid = process.user_sid();
  if (!sid.ok()) return std::nullopt;
  return *sid;
}

}  // namespace vantoro::service
