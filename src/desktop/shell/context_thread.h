#pragma once

#include "desktop/context/app_context.h"

namespace vantoro::desktop {

// The stack of the thread that builds the application context.
inline constexpr std::size_t kContextThreadStack = std::size_t{8} << 20;

// Builds the application context on a thread of its own with an 8 MiB stack and waits for it. A thread that
// cannot be made is an internal error; a build that fails inside it ends the process with exit code 101.
AppContext build_context_on_own_thread();

}  // namespace vantoro::desktop
