#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/image/png_image.h"
#include "shared/result.h"

namespace vantoro::desktop {

using image::decode_png;
using image::RgbaImage;

// One image of a Windows icon file, as its directory lists it.
struct IcoEntry {
  std::uint32_t width;
  std::uint32_t height;
  std::uint16_t bits_per_pixel;
  std::string_view data;  // a PNG file or a device-independent bitmap
};

// The directory of an .ico file; every image lies inside FILE.
Result<std::vector<IcoEntry>> read_ico(std::string_view file);

// One image as RGBA: a PNG, or a 32-bit bitmap (stored bottom-up as BGRA).
Result<RgbaImage> decode_ico_entry(const IcoEntry& entry);

}  // namespace vantoro::desktop
