#pragma once

#include <string>
#include <string_view>

#include "shared/result.h"

namespace vantoro::desktop {

struct IconFiles {
  std::string ico;         // icon.ico
  std::string tray_png;    // 32x32.png
  std::string window_png;  // 128x128.png
};

// The C++ source that defines `const EmbeddedIcons& <symbol>()`: the 16 x 16 image of the icon file as RGBA
// and the two PNG files unchanged. Each must be what its name says (sizes included), else the build stops.
Result<std::string> generate_icon_source(const IconFiles& files, std::string_view symbol);

}  // namespace vantoro::desktop
