#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vantoro::testing {

// Starts ARGUMENTS[0] (found through PATH when it has no "/") with the write end of a pipe as descriptor 3
// and its output and errors to /dev/null, the way Xvfb -displayfd 3 and dbus-daemon --print-address=3
// announce themselves once they accept connections. Gives the first line written there within LIMIT ("" when
// none came) and the child's id in PID (-1 when it did not start).
std::string start_announcing(const std::vector<std::string>& arguments, pid_t& pid,
                             std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace vantoro::testing
