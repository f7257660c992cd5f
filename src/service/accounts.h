#pragma once

#include <optional>
#include <string>

#include "platform/process.h"

namespace vantoro::service {

// The string SID of the user of PROCESS's token; none when it cannot be read.
std::optional<std::string> token_user_sid(const platform::Process& process);

}  // namespace vantoro::service
