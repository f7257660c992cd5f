#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/result.h"

// PNG files to and from 8-bit RGBA pixels (libpng).
namespace vantoro::image {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string pixels;  // 8-bit RGBA, rows from the top
};

Result<RgbaImage> decode_png(std::string_view file);

// A PNG file of IMAGE: truecolour with alpha, 8 bits per channel, not interlaced, no further chunks.
Result<std::string> encode_png(const RgbaImage& image);

}  // namespace vantoro::image
