#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/result.h"

namespace vantoro::desktop {

// One image of a Windows icon file, as its directory lists it.
struct IcoEntry {
  std::uint32_t width;
  std::uint32_t height;
  std::uint16_t bits_per_pixel;
  std::string_view data;  // a PNG file or a device-independent bitmap
};

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string pixels;  // 8-bit RGBA, rows from the top
};

// The directory of an .ico file; every image lies inside FILE.
Result<std::vector<IcoEntry>> read_ico(std::string_view file);

// One image as RGBA: a PNG, or a 32-bit bitmap (stored bottom-up as BGRA).
Result<RgbaImage> decode_ico_entry(const IcoEntry& entry);

Result<RgbaImage> decode_png(std::string_view file);

}  // namespace vantoro::desktop
