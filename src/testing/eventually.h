#pragma once

#include <chrono>
#include <functional>

namespace vantoro::testing {

// How long a test waits for another process or thread to do its part before it counts as failed. Generous: on
// a loaded machine a sanitizer build of the service can take tens of seconds to come up, and a passing test
// never waits it out.
inline constexpr std::chrono::milliseconds kRealLimit{60'000};

// Asks CONDITION every few milliseconds of real time until it holds or LIMIT has passed; returns its last
// answer. Only for what another process or thread does in its own time: periods of our own logic are stepped
// on a FakeClock instead.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = kRealLimit);

}  // namespace vantoro::testing
