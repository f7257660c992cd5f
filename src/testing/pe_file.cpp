/*
 * Builds the bytes of a minimal executable header from a PeFile description and writes them to
 * disk, creating the parent folders first.
 */
#include "testing/pe_file.h"

#include "platform/files.h"
#include "platform/winpath.h"

namespace vantoro::testing {

namespace {

constexpr std::size_t kHeaderOffsetAt = 60;
constexpr std::size_t kSubsystemAfterSignature = 92;

// Stores VALUE little-endian in WIDTH bytes at AT and drops any byte past the end; for example,
// header offset 128 at 60 writes 0x80, 0, 0, 0 into bytes 60 to 63.
void put(std::string& bytes, std::uint64_t at, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i) {
    bytes[static_cast<std::size_t>(at + i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

}  // namespace

std::string pe_file_bytes(const PeFile& file) {
  std::string bytes(file.size, '\0');
  if (file.mz) put(bytes, 0, 'M' | ('Z' << 8), 2);
  put(bytes, kHeaderOffsetAt, file.header_offset, 4);
  // The four bytes come out as 'P', 'E', 0, 0, since the upper half of the value is zero.
  if (file.pe_signature) put(bytes, file.header_offset, 'P' | ('E' << 8), 4);
  put(bytes, std::uint64_t{file.header_offset} + kSubsystemAfterSignature, file.subsystem, 2);
  return bytes;
}

Status write_pe_file(std::string_view win_path, const PeFile& file) {
  if (auto parent = platform::win_parent(win_path)) {
    if (auto made = platform::create_directories(*parent); !made) return made;
  }
  return platform::write_file(win_path, pe_file_bytes(file));
}

}  // namespace vantoro::testing
