/*
 * Converts text between UTF-8 and UTF-16 and measures or cuts UTF-8 text by the number of UTF-16
 * units it needs. decode_at is the only UTF-8 reader: each ill-formed byte becomes U+FFFD and
 * advances by one byte, so to_utf16, utf16_length and cut_to_utf16_units agree on the units for
 * any input. append_utf8 is the only writer, and from_utf16 uses it after turning unpaired
 * surrogates into U+FFFD.
 */
#include "platform/utf16.h"

namespace vantoro::platform {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// The length of the UTF-8 sequence that LEAD starts, or 0 for a byte that starts none.
std::size_t sequence_length(unsigned char lead) {
  // 0xC0, 0xC1 and 0xF5 and above fall through to 0, and so do continuation bytes 0x80 to 0xBF.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The character of TEXT at POS and its length in bytes; an ill-formed byte reads as U+FFFD of length 1.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t pos) {
  // kLeast is the smallest value each length may encode, so an overlong form such as E0 80 80,
  // which gives 0, is rejected.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  const std::size_t length = sequence_length(static_cast<unsigned char>(text[pos]));
  // A sequence cut off by the end of the text is invalid: a trailing "\xE2\x82" gives U+FFFD, and
  // then its 0x82 gives another.
  bool valid = length != 0 && pos + length <= text.size();
  char32_t cp = valid ? static_cast<unsigned char>(text[pos]) & kLeadBits[length] : 0;
  for (std::size_t i = 1; valid && i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    valid = (next & 0xC0) == 0x80;
    cp = (cp << 6) | (next & 0x3F);
  }
  // UTF-8 may not encode surrogate values, so D800 to DFFF are ill-formed as well.
  if (!valid || cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    // Only one byte is skipped, so the bytes that follow are read again as possible sequence
    // starts.
    return {kReplacement, 1};
  }
  return {cp, length};
}

// Every caller passes a value of at most 0x10FFFF; anything above 0xFFFF takes the four-byte form.
void append_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  // Each UTF-8 byte yields at most one UTF-16 unit (four bytes make two), so the byte count is an
  // upper bound.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto [cp, length] = decode_at(text, pos);
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      // For U+1F600, 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives 0xDE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    pos += length;
  }
  return out;
}

std::string from_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    // A high surrogate counts as a pair only when a low one follows it directly.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      append_utf8(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00), out);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(kReplacement, out);
    } else {
      append_utf8(unit, out);
    }
  }
  return out;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto [cp, length] = decode_at(text, pos);
    // This uses the same decoding as to_utf16, so the count equals to_utf16(text).size().
    units += cp < 0x10000 ? 1 : 2;
    pos += length;
  }
  return units;
}

std::string cut_to_utf16_units(std::string_view text, std::size_t max_units) {
  std::string out;
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto [cp, length] = decode_at(text, pos);
    const std::size_t needed = cp < 0x10000 ? 1 : 2;
    // With one unit left, a pair is dropped and U+FFFD takes that last unit: 510 letters plus
    // U+1F600 cut to 511 units give the letters and U+FFFD.
    if (units + needed > max_units) {
      if (units < max_units) append_utf8(kReplacement, out);  // the half that still fits
      break;
    }
    append_utf8(cp, out);
    units += needed;
    pos += length;
  }
  return out;
}

}  // namespace vantoro::platform
