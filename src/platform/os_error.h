#pragma once

#include <string_view>

#include "shared/result.h"

namespace vantoro::platform {

// An operating-system failure as the system reports it: its message followed by " (os error N)".
Error os_error(int code);

// The same, with what was being done in front: "<context>: <message> (os error N)".
Error os_error(std::string_view context, int code);

}  // namespace vantoro::platform
