#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vantoro::text {

// True when BYTES is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Length of the longest well-formed UTF-8 prefix of BYTES.
std::size_t valid_utf8_prefix(std::string_view bytes);

// The length of BYTES' first line (up to its first "\n", which no multi-byte form holds, or to the end) when
// all of it is well-formed UTF-8, else nothing: one pass over the line, eight bytes at a time while they are
// ASCII.
std::optional<std::size_t> valid_utf8_line(std::string_view bytes);

}  // namespace vantoro::text
