#include "shared/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace vantoro::text {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// Whether the eight bytes of WORD are ASCII and none of them is STOP.
bool ascii_without(std::uint64_t word, unsigned char stop) {
  const std::uint64_t matched = word ^ (kEveryByte * stop);
  // A byte of MATCHED is zero exactly where WORD holds STOP.
  const bool has_stop = ((matched - kEveryByte) & ~matched & kHighBits) != 0;
  return (word & kHighBits) == 0 && !has_stop;
}

// The length of the well-formed multi-byte form at S[I] (S[I] >= 0x80) within N bytes, or 0.
std::size_t multibyte_length(const unsigned char* s, std::size_t i, std::size_t n) {
  const unsigned char c = s[i];
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (i + len > n) return 0;
  if (s[i + 1] < lo || s[i + 1] > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return 0;
  }
  return len;
}

}  // namespace

std::size_t valid_utf8_prefix(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = multibyte_length(s, i, n);
    if (len == 0) return i;
    i += len;
  }
  return n;
}

std::optional<std::size_t> valid_utf8_line(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    std::uint64_t word;
    if (i + sizeof word <= n) {
      std::memcpy(&word, s + i, sizeof word);
      if (ascii_without(word, '\n')) {
        i += sizeof word;
        continue;
      }
    }
    const unsigned char c = s[i];
    if (c == '\n') return i;
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = multibyte_length(s, i, n);
    if (len == 0) return std::nullopt;
    i += len;
  }
  return n;
}

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix(bytes) == bytes.size(); }

}  // namespace vantoro::text
