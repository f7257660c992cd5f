#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The process environment as Windows has it: names compared without regard to letter case.
namespace vantoro::platform {

// The value of the variable NAME; nothing when it is not set or its value is not valid UTF-8 (a value that
// is no Unicode text cannot be a Windows value).
std::optional<std::string> environment_variable(std::string_view name);

// Where variables are looked up: environment_variable, or a test's own table.
using VariableLookup = std::function<std::optional<std::string>(std::string_view name)>;

// TEXT with every reference %NAME% to a set variable replaced by its value (ExpandEnvironmentStrings).
// A reference to a variable that is not set stays as written, and its closing "%" may open the next one
// ("%NOPE%WINDIR%" gives "%NOPE" and the value of WINDIR).
std::string expand_environment_strings(std::string_view text, const VariableLookup& lookup);

// The same over the process environment.
std::string expand_environment_strings(std::string_view text);

}  // namespace vantoro::platform
