#pragma once

#include <optional>
#include <string>
#include <string_view>

// The process environment as Windows has it: names compared without regard to letter case.
namespace vantoro::platform {

// The value of the variable NAME; nothing when it is not set or its value is not valid UTF-8 (a value that
// is no Unicode text cannot be a Windows value).
std::optional<std::string> environment_variable(std::string_view name);

}  // namespace vantoro::platform
