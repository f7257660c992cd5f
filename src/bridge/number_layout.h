#pragma once

#include <string>
#include <string_view>

namespace vantoro::bridge {

// The browser's replies write the exponent of a double with its sign always present (1e+16, 2.5e-7), where
// the shared writer leaves out the plus. Gives JSON_TEXT with a "+" after every exponent letter that a digit
// follows; strings are left untouched.
std::string with_signed_exponents(std::string_view json_text);

// A reader message that names a floating-point number it found ("invalid type: floating point `…`, …") shows
// the number laid out as the reply writer lays out a double; other messages come back unchanged.
std::string with_reply_float_layout(std::string message);

}  // namespace vantoro::bridge
