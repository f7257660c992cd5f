#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"

// The icons of installed apps as PNG data URLs for the front end's app pickers. Nothing is cached: the front
// end remembers what it got and asks only for new sources.
namespace vantoro::desktop {

inline constexpr std::uint32_t kAppIconSize = 64;
inline constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";

// The shell's picture of an item (platform::render_shell_icon on this computer; tests hand in their own).
using IconRenderer =
    std::function<std::optional<platform::ShellImage>(std::string_view path, std::int32_t size)>;

// Source text to data URL; a source without an icon has no entry.
using IconMap = std::map<std::string, std::string>;

// Whether SOURCE may go to the shell: an absolute path ending in ".exe" (any letter case) or an item that
// starts with exactly "shell:AppsFolder\".
bool is_icon_source(std::string_view source);

// The PNG file of SOURCE's icon at SIZE (or the larger size the shell gives): straight RGBA, colours taken
// back out of premultiplied images; nothing for a source that is refused, renders nothing, or has no visible
// pixel.
std::optional<std::string> extract_icon_png(const IconRenderer& render, std::string_view source,
                                            std::uint32_t size);

// Every source of SOURCES that yields an icon at 64 pixels, as "data:image/png;base64,..." in MAP.
void icon_data_urls(const IconRenderer& render, std::vector<std::string> sources, IconMap& map);

}  // namespace vantoro::desktop
