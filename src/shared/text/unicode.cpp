/*
 * Lower-cases, classifies and trims UTF-8 text using ICU. to_lower takes a byte loop for pure
 * ASCII and ICU's root-locale case mapping otherwise, returning the input unchanged when ICU
 * fails. trim_white_space walks code points in from both ends, testing each with ICU's White_Space
 * property.
 */
#include "shared/text/unicode.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace vantoro::text {
namespace {

bool is_ascii(std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::string to_lower_icu(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: lower-casing must not depend on where the machine is set up.
  icu::CaseMap::utf8ToLower("", U_FOLD_CASE_DEFAULT,
                            icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())), sink, nullptr,
                            status);
  // On failure the text is returned as given rather than partly written.
  if (U_FAILURE(status)) return std::string(utf8);
  return out;
}

}  // namespace

std::string to_lower(std::string_view utf8) {
  if (is_ascii(utf8)) {
    std::string out(utf8);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return to_lower_icu(utf8);
}

bool is_white_space(char32_t code_point) {
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_WHITE_SPACE);
}

std::string_view trim_white_space(std::string_view utf8) {
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());

  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    // A malformed sequence gives a negative c and ends the trim, so invalid bytes are kept as
    // content.
    if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    // Stepping back stops at begin, so a sequence already passed from the front is not read again.
    U8_PREV(s, begin, previous, c);
    if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
    end = previous;
  }
  return utf8.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace vantoro::text
