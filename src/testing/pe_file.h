#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/result.h"

namespace vantoro::testing {

// A small executable as far as its header goes: "MZ", the header offset at byte 60, the "PE\0\0" signature
// there and the subsystem 92 bytes after it; the rest zero. Parts that do not fit into SIZE are left out.
struct PeFile {
  std::size_t size = 1024;
  std::uint32_t header_offset = 128;
  std::uint16_t subsystem = 2;  // 2 GUI, 3 console
  bool pe_signature = true;
  bool mz = true;

  static PeFile gui() { return {}; }
  static PeFile console() { return {.subsystem = 3}; }
};

std::string pe_file_bytes(const PeFile& file);

// Writes FILE at the Windows path WIN_PATH, creating its folders.
Status write_pe_file(std::string_view win_path, const PeFile& file = {});

}  // namespace vantoro::testing
