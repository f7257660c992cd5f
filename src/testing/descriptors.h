#pragma once

#include <cstddef>

namespace vantoro::testing {

// How many file descriptors this process holds open.
std::size_t open_descriptor_count();

}  // namespace vantoro::testing
