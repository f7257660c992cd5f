/*
 * Turns bytes into lower-case hex through one template shared by both overloads, high nibble
 * first.
 */
#include "shared/text/hex.h"

namespace vantoro::text {

namespace {

constexpr std::string_view kDigits = "0123456789abcdef";

template <class Bytes>
std::string encode(const Bytes& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const auto byte : bytes) {
    // Casting first keeps a char above 0x7F from being shifted as a negative value.
    const auto b = static_cast<std::uint8_t>(byte);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

}  // namespace

std::string hex_encode(std::span<const std::uint8_t> bytes) { return encode(bytes); }

std::string hex_encode(std::string_view bytes) { return encode(bytes); }

}  // namespace vantoro::text
