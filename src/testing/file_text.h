#pragma once

#include <string>
#include <string_view>

namespace vantoro::testing {

// The whole text of the file at the Windows path PATH; empty when it cannot be read (or does not exist).
std::string read_or_empty(std::string_view path);

}  // namespace vantoro::testing
