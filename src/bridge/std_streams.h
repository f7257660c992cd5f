#pragma once

#include "bridge/byte_stream.h"

namespace vantoro::bridge {

// Standard input and output as raw, unbuffered bytes: no text translation may touch the length prefix.
class StdInput final : public ByteInput {
 public:
  Result<std::size_t> read(std::span<char> into) override;
};

class StdOutput final : public ByteOutput {
 public:
  Status write(std::string_view bytes) override;
  Status flush() override;
};

// Makes a closed standard output a write error instead of a signal that ends the process.
void prepare_std_streams();

}  // namespace vantoro::bridge
