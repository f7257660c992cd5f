#pragma once

#include <string>
#include <string_view>

namespace vantoro::text {

// Full Unicode lower-casing of UTF-8 text (one character may become several, final sigma
// honoured), independent of the machine's locale. Ill-formed UTF-8 bytes are kept as they are.
std::string to_lower(std::string_view utf8);

// BYTES without the characters of the Unicode White_Space property at both ends. An ill-formed
// sequence counts as a non-space character, so trimming stops there.
std::string_view trim_white_space(std::string_view utf8);

// True when CODE_POINT has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

}  // namespace vantoro::text
