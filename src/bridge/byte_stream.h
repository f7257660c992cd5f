#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "shared/result.h"

namespace vantoro::bridge {

// The browser's side of the bridge: raw bytes, no text translation.
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // Reads up to into.size() bytes; 0 means the input has ended.
  virtual Result<std::size_t> read(std::span<char> into) = 0;
};

class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  // Writes all of BYTES or fails.
  virtual Status write(std::string_view bytes) = 0;
  virtual Status flush() = 0;
};

}  // namespace vantoro::bridge
