/*
 * Turns shell icon pictures into PNG data URLs. Only AppsFolder items and absolute .exe paths are
 * rendered, each inside its own shell apartment. The bitmap's byte count is checked, BGRA becomes
 * RGBA, and premultiplied alpha is undone when no colour exceeds its alpha. Fully transparent
 * images are dropped before PNG encoding, and icon_data_urls base64-encodes each result into the
 * map, leaving out sources that gave nothing.
 */
#include "desktop/app_icons/app_icons.h"

#include <algorithm>
#include <limits>

#include "platform/shell.h"
#include "platform/winpath.h"
#include "shared/image/png_image.h"
#include "shared/text/base64.h"
#include "shared/text/unicode.h"

namespace vantoro::desktop {
namespace {

constexpr std::string_view kAppsFolderPrefix = "shell:AppsFolder\\";
constexpr unsigned kOpaque = 255;

bool is_absolute_path(std::string_view path) { return platform::parse_win_path(path).ok(); }

// Premultiplied unless some colour channel exceeds its alpha: then the colours are straight already.
bool looks_premultiplied(const std::string& bgra) {
  // One pixel with a channel above its alpha makes the whole image straight. An image where no
  // channel exceeds its alpha counts as premultiplied, fully opaque ones included.
  for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
    const auto alpha = static_cast<unsigned char>(bgra[i + 3]);
    for (std::size_t c = 0; c < 3; ++c) {
      if (static_cast<unsigned char>(bgra[i + c]) > alpha) return false;
    }
  }
  return true;
}

// BGRA to RGBA, dividing the colours by alpha again for a premultiplied image.
std::string straight_rgba(std::string pixels, bool premultiplied) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    std::swap(pixels[i], pixels[i + 2]);
    const unsigned alpha = static_cast<unsigned char>(pixels[i + 3]);
    // Alpha 0 has nothing to divide by, and alpha 255 would divide by one, so both keep their
    // colours.
    if (!premultiplied || alpha == 0 || alpha == kOpaque) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      const unsigned colour = static_cast<unsigned char>(pixels[i + c]);
      // Division is rounded and capped at 255. Colour 64 at alpha 128 gives (64*255+64)/128 = 128,
      // and colour 3 at alpha 3 gives 255.
      pixels[i + c] = static_cast<char>(std::min(kOpaque, (colour * kOpaque + alpha / 2) / alpha));
    }
  }
  return pixels;
}

bool fully_transparent(const std::string& pixels) {
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    if (pixels[i] != 0) return false;
  }
  return true;
}

}  // namespace

bool is_icon_source(std::string_view source) {
  if (source.starts_with(kAppsFolderPrefix)) return true;
  return is_absolute_path(source) && text::to_lower(source).ends_with(".exe");
}

std::optional<std::string> extract_icon_png(const IconRenderer& render, std::string_view source,
                                            std::uint32_t size) {
  if (!is_icon_source(source)) return std::nullopt;
  // A size above the int32 maximum is capped, so the renderer's signed size stays positive.
  const auto requested = static_cast<std::int32_t>(
      std::min<std::uint32_t>(size, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())));
  std::optional<platform::ShellImage> picture;
  {
    // Each source in an apartment of its own, so none outlives it.
    platform::ShellApartment apartment;
    picture = render(source, requested);
  }
  if (!picture || picture->width <= 0 || picture->height <= 0) return std::nullopt;
  const std::size_t width = static_cast<std::size_t>(picture->width);
  const std::size_t height = static_cast<std::size_t>(picture->height);
  // A bitmap whose byte count differs from width times height times four is refused before any
  // pixel is read.
  if (picture->bgra.size() != width * height * 4) return std::nullopt;

  const bool premultiplied = looks_premultiplied(picture->bgra);
  std::string rgba = straight_rgba(std::move(picture->bgra), premultiplied);
  if (fully_transparent(rgba)) return std::nullopt;
  auto png = image::encode_png(
      {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(rgba)});
  if (!png) return std::nullopt;
  return std::move(png).value();
}

void icon_data_urls(const IconRenderer& render, std::vector<std::string> sources, IconMap& map) {
  for (auto& source : sources) {
    auto png = extract_icon_png(render, source, kAppIconSize);
    if (!png) continue;
    map[std::move(source)] = std::string(kPngDataUrlPrefix) + text::base64_encode(*png);
  }
}

}  // namespace vantoro::desktop
