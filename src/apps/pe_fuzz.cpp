// The header reader never reads outside what it is given, whatever offset the bytes claim, and finds the
// subsystem only where a signature stands in the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "apps/pe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that AddressSanitizer sees any read past the end.
  const std::string copy(reinterpret_cast<const char*>(data), size);
  const std::string_view header(copy);
  const auto subsystem = vantoro::apps::pe_subsystem_in(header);
  if (!subsystem) return 0;
  std::uint32_t offset = 0;
  for (int i = 3; i >= 0; --i) offset = (offset << 8) | static_cast<unsigned char>(header[60 + i]);
  if (std::uint64_t{offset} + 94 > header.size() ||
      header.substr(offset, 4) != std::string_view("PE\0\0", 4)) {
    std::abort();
  }
  const auto field = static_cast<std::uint16_t>(static_cast<unsigned char>(header[offset + 92]) |
                                                (static_cast<unsigned char>(header[offset + 93]) << 8));
  if (field != *subsystem) std::abort();
  return 0;
}
