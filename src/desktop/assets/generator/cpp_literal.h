#pragma once

#include <string>
#include <string_view>

namespace vantoro::desktop {

// A C++ string literal (or several adjacent ones, one per line after the first) that holds BYTES exactly:
// printable ASCII as itself, everything else as a three-digit octal escape.
std::string cpp_string_literal(std::string_view bytes);

}  // namespace vantoro::desktop
