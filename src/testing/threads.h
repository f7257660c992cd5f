#pragma once

#include <functional>
#include <set>

namespace vantoro::testing {

// The threads of this process that still run its code, by their system id. A thread that a join has seen
// end is not among them, though the system may list it a moment longer while it takes it down.
std::set<long> running_threads();

// The threads that FN started and that still run once it has returned.
std::set<long> threads_left_running_by(const std::function<void()>& fn);

}  // namespace vantoro::testing
