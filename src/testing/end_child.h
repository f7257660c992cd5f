#pragma once

#include <sys/types.h>

#include <chrono>

namespace vantoro::testing {

// Ends PID, a child of this process, and reaps it: SIGTERM first, so that it can clean up after itself (Xvfb
// removes its socket and lock), then SIGKILL once GRACE has passed. Nothing for a PID of 0 or below.
void end_child(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(3));

}  // namespace vantoro::testing
