#pragma once

#include <cstddef>
#include <string_view>

namespace vantoro::text {

// True when BYTES is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Length of the longest well-formed UTF-8 prefix of BYTES.
std::size_t valid_utf8_prefix(std::string_view bytes);

}  // namespace vantoro::text
