#pragma once

#include <cstdint>
#include <string_view>

namespace vantoro::desktop {

// An image as 8-bit RGBA, rows from the top.
struct RgbaView {
  std::uint32_t width;
  std::uint32_t height;
  std::string_view pixels;  // width * height * 4 bytes
};

// The app's icons as the generator (vantoro-embed) compiled them in from src/desktop/icons.
struct EmbeddedIcons {
  RgbaView default_window_icon;  // the 16 x 16 image of icon.ico
  std::string_view tray_png;     // 32x32.png
  std::string_view window_png;   // 128x128.png
};

}  // namespace vantoro::desktop
