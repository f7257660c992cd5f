/*
 * Reads and writes native messages, each a 4-byte little-endian length followed by a body.
 * read_message reads the length, then drains the body through a fixed chunk, reporting only
 * whether a whole message arrived. write_frame emits encode_length's prefix, then the text, then
 * flushes. Callers check fits_in_frame first, because the size is cast to 32 bits.
 */
#include "bridge/frame.h"

#include <algorithm>
#include <array>
#include <limits>

namespace vantoro::bridge {
namespace {

// Fills INTO completely; false when the input ends or fails first.
bool read_exactly(ByteInput& input, std::span<char> into) {
  while (!into.empty()) {
    auto got = input.read(into);
    // An error and end of input are treated alike, and any bytes already read into INTO are lost.
    if (!got.ok() || *got == 0) return false;
    into = into.subspan(*got);
  }
  return true;
}

}  // namespace

Incoming read_message(ByteInput& input) {
  std::array<char, kLengthBytes> length_bytes{};
  if (!read_exactly(input, length_bytes)) return Incoming::ended;
  std::uint64_t remaining = 0;
  for (std::size_t i = 0; i < kLengthBytes; ++i) {
    // Byte i supplies bits 8i to 8i+7: the bytes 0x10 0x00 0x00 0x00 give 16.
    remaining |= std::uint64_t{static_cast<unsigned char>(length_bytes[i])} << (8 * i);
  }
  std::array<char, kDiscardChunkBytes> chunk;
  while (remaining > 0) {
    // A body of 100000 bytes is drained as 65536 bytes, then 34464.
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, chunk.size()));
    if (!read_exactly(input, std::span(chunk.data(), take))) return Incoming::ended;
    remaining -= take;
  }
  return Incoming::message;
}

std::string encode_length(std::uint32_t size) {
  std::string bytes(kLengthBytes, '\0');
  for (std::size_t i = 0; i < kLengthBytes; ++i) bytes[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  return bytes;
}

bool fits_in_frame(std::size_t size) { return size <= std::numeric_limits<std::uint32_t>::max(); }

Status write_frame(ByteOutput& output, std::string_view text) {
  if (auto s = output.write(encode_length(static_cast<std::uint32_t>(text.size()))); !s) return s;
  if (auto s = output.write(text); !s) return s;
  // The flush runs only if both writes succeeded; either error returns before it.
  return output.flush();
}

}  // namespace vantoro::bridge
