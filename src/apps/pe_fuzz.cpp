// The header reader never reads outside what it is given, whatever offset the bytes claim, and finds the
// subsystem only where a signature stands in those bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "apps/pe.h"

namespace {

void check(const std::string& bytes) {
  const std::string_view header(bytes);  // exact size, so AddressSanitizer sees a read past the end
  const auto subsystem = vantoro::apps::pe_subsystem_in(header);
  if (!subsystem) return;
  std::uint32_t offset = 0;
  for (int i = 3; i >= 0; --i) offset = (offset << 8) | static_cast<unsigned char>(header[60 + i]);
  if (std::uint64_t{offset} + 94 > header.size() ||
      header.substr(offset, 4) != std::string_view("PE\0\0", 4)) {
    std::abort();
  }
  const auto field = static_cast<std::uint16_t>(static_cast<unsigned char>(header[offset + 92]) |
                                                (static_cast<unsigned char>(header[offset + 93]) << 8));
  if (field != *subsystem) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  check(bytes);
  // The same start of a longer file, as one read of the first kilobyte gives it.
  if (bytes.size() < vantoro::apps::kPeHeaderReadBytes) {
    bytes.resize(vantoro::apps::kPeHeaderReadBytes, '\0');
    check(bytes);
  }
  return 0;
}
