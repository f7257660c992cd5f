#pragma once

#include <string>
#include <string_view>

#include "shared/result.h"

namespace vantoro::text {

// RFC 4648 base64. `Standard` is the "+" "/" alphabet with the closing "=" characters required;
// `UrlUnpadded` is the URL- and filename-safe "-" "_" alphabet without any "=".
enum class Base64Alphabet { Standard, UrlUnpadded };

std::string base64_encode(std::string_view bytes, Base64Alphabet alphabet = Base64Alphabet::Standard);

// Strict decoding: no white space, no foreign character, the exact padding the alphabet asks for,
// and no stray bits in the last character (every text has one valid spelling).
Result<std::string> base64_decode(std::string_view text, Base64Alphabet alphabet = Base64Alphabet::Standard);

}  // namespace vantoro::text
