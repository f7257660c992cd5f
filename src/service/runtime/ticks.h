#pragma once

#include <cstdint>

namespace vantoro::service {

// The service's monotonic tick in 100-ns units; it does not count time spent asleep.
std::uint64_t monotonic_now();
// Whole seconds since the Unix epoch on the system clock; 0 before 1970.
std::uint64_t now_unix();

}  // namespace vantoro::service
