#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/byte_stream.h"
#include "shared/result.h"

namespace vantoro::bridge {

// A native message is a 32-bit little-endian byte count followed by that many bytes.
inline constexpr std::size_t kLengthBytes = 4;
// The body of an incoming message is only a trigger; it passes through a buffer of this size and is dropped,
// so a declared length of 4 GiB costs no memory.
inline constexpr std::size_t kDiscardChunkBytes = 64 * 1024;

enum class Incoming {
  message,  // a complete message arrived (its body has been consumed)
  ended,    // the input ended or failed before a complete message
};

Incoming read_message(ByteInput& input);

// Whether a text of SIZE bytes can be announced by the length prefix.
bool fits_in_frame(std::size_t size);

// Writes TEXT as one native message and flushes. TEXT must fit in a frame.
Status write_frame(ByteOutput& output, std::string_view text);

// The four length bytes of a message of SIZE bytes.
std::string encode_length(std::uint32_t size);

}  // namespace vantoro::bridge
