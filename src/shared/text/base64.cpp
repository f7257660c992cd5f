/*
 * Encodes bytes as base64 in the standard or URL alphabet and decodes such text strictly back.
 * Encoding packs each three bytes into a 24-bit group and emits four 6-bit symbols, then handles a
 * one- or two-byte tail. Decoding maps each character through a 256-entry table built at compile
 * time and collects four 6-bit values into three bytes. It refuses bad lengths, foreign characters
 * and nonzero leftover bits with a German message.
 */
#include "shared/text/base64.h"

#include <array>
#include <cstdint>

namespace vantoro::text {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kPad = '=';
constexpr uint8_t kInvalid = 0xFF;

using DecodeTable = std::array<uint8_t, 256>;

// Every byte starts out invalid and only the 64 alphabet symbols get their index, so "=" and every
// other byte are refused when met as data.
constexpr DecodeTable make_decode_table(std::string_view symbols) {
  DecodeTable table{};
  for (auto& entry : table) entry = kInvalid;
  for (std::size_t i = 0; i < symbols.size(); ++i)
    table[static_cast<uint8_t>(symbols[i])] = static_cast<uint8_t>(i);
  return table;
}

constexpr DecodeTable kStandardTable = make_decode_table(kStandard);
constexpr DecodeTable kUrlTable = make_decode_table(kUrl);

std::string describe_byte(unsigned char c) {
  // Printable ASCII other than space is shown quoted; space, control bytes and bytes from 0x80 up
  // appear as 0x and two upper-case hex digits, e.g. a line feed as 0x0A.
  if (c >= 0x21 && c < 0x7F) return std::string("\"") + static_cast<char>(c) + "\"";
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[c >> 4] + kHex[c & 0x0F];
}

Error invalid_character(std::size_t offset, unsigned char c) {
  // The position is one-based: the first character is Stelle 1.
  return make_error("Ungültiges Base64-Zeichen " + describe_byte(c) + " an Stelle " +
                    std::to_string(offset + 1));
}

}  // namespace

std::string base64_encode(std::string_view bytes, Base64Alphabet alphabet) {
  const std::string_view symbols = alphabet == Base64Alphabet::Standard ? kStandard : kUrl;
  const bool pad = alphabet == Base64Alphabet::Standard;
  std::string out;
  // Room for the padded length: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, at least what the
  // unpadded form needs.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16 |
                           static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
    out += symbols[group >> 18 & 0x3F];
    out += symbols[group >> 12 & 0x3F];
    out += symbols[group >> 6 & 0x3F];
    out += symbols[group & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  // A tail of one byte yields two symbols and two pads, a tail of two bytes three symbols and one
  // pad; "f" gives "Zg==" in the standard alphabet and "Zg" unpadded.
  uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
  if (rest == 2) group |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
  out += symbols[group >> 18 & 0x3F];
  out += symbols[group >> 12 & 0x3F];
  if (rest == 2) out += symbols[group >> 6 & 0x3F];
  if (pad) out.append(3 - rest, kPad);
  return out;
}

Result<std::string> base64_decode(std::string_view text, Base64Alphabet alphabet) {
  const DecodeTable& table = alphabet == Base64Alphabet::Standard ? kStandardTable : kUrlTable;
  std::size_t data_length = text.size();
  if (alphabet == Base64Alphabet::Standard) {
    // After the length check at most two trailing "=" are stripped; in "Z===" only two go, and the
    // "=" left at position 2 is refused as a character.
    if (text.size() % 4 != 0) return make_error("Base64-Text hat eine ungültige Länge");
    while (data_length > 0 && text.size() - data_length < 2 && text[data_length - 1] == kPad) --data_length;
  }
  // A lone character in the last group carries only 6 bits, less than one byte.
  if (data_length % 4 == 1) return make_error("Base64-Text hat eine ungültige Länge");

  std::string out;
  out.reserve(data_length / 4 * 3 + 2);
  uint32_t group = 0;
  int filled = 0;
  for (std::size_t i = 0; i < data_length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const uint8_t value = table[c];
    if (value == kInvalid) return invalid_character(i, c);
    group = group << 6 | value;
    if (++filled == 4) {
      out += static_cast<char>(group >> 16 & 0xFF);
      out += static_cast<char>(group >> 8 & 0xFF);
      out += static_cast<char>(group & 0xFF);
      group = 0;
      filled = 0;
    }
  }
  // Bits beyond the last whole byte must be zero, so that every byte string has one spelling.
  const uint32_t stray_bits = filled == 2 ? group & 0x0F : filled == 3 ? group & 0x03 : 0;
  if (stray_bits != 0) {
    return make_error("Ungültiges letztes Base64-Zeichen an Stelle " + std::to_string(data_length));
  }
  if (filled == 2) {
    out += static_cast<char>(group >> 4 & 0xFF);
  } else if (filled == 3) {
    out += static_cast<char>(group >> 10 & 0xFF);
    out += static_cast<char>(group >> 2 & 0xFF);
  }
  return out;
}

}  // namespace vantoro::text
