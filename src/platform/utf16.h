#pragma once

#include <string>
#include <string_view>

// Text as the Windows interfaces hold it: UTF-16 units. Conversions never fail; what cannot be converted
// becomes U+FFFD, as the system's own conversions do.
namespace vantoro::platform {

// UTF-8 TEXT as UTF-16 units; each ill-formed byte becomes one U+FFFD.
std::u16string to_utf16(std::string_view text);

// UTF-16 UNITS as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string from_utf16(std::u16string_view units);

// How many UTF-16 units TEXT takes (an ill-formed byte counts as the one unit of its U+FFFD).
std::size_t utf16_length(std::string_view text);

// At most MAX_UNITS units of TEXT, as a buffer of that size would hold them: a character cut in half
// leaves its first surrogate, which reads back as U+FFFD.
std::string cut_to_utf16_units(std::string_view text, std::size_t max_units);

}  // namespace vantoro::platform
