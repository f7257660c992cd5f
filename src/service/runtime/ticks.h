#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace vantoro::service {

// The service's monotonic time since boot; it does not count time spent asleep.
platform::Ticks monotonic_now();
// Whole seconds since the Unix epoch on the system clock; 0 before 1970.
std::uint64_t now_unix();

}  // namespace vantoro::service
