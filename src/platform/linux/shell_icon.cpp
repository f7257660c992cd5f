/*
 * Looks up a pre-rendered PNG for a shell item under <system root>/shell/icons, decodes it and
 * hands it back as premultiplied BGRA. render_shell_icon drives the path: it rejects a
 * non-positive size, has picture_file map the item to a file name, reads and decodes that file,
 * and converts the pixels. An AppsFolder item maps to a percent-escaped file name, while a Windows
 * path maps to drive and name folders and must name an existing regular file. The image keeps the
 * PNG's own width and height; SIZE only has to be positive.
 */
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/winpath.h"
#include "shared/image/png_image.h"

namespace vantoro::platform {
namespace {

constexpr std::string_view kAppsFolderPrefix = "shell:AppsFolder\\";

// Where the stand-in shell keeps the picture of ITEM: <root>/shell/icons/<drive>/<path below the drive>.png
// for a file, <root>/shell/icons/AppsFolder/<escaped id>.png for an AppsFolder item. Nothing for an item that
// does not exist.
std::optional<std::string> picture_file(std::string_view item) {
  const std::string icons = system_root() + "/shell/icons";
  if (item.starts_with(kAppsFolderPrefix)) {
    std::string name;
    // Each byte outside the plain set becomes %XX in upper-case hex: a blank (0x20) gives "%20",
    // and '%' itself gives "%25", so two different ids never share a file name.
    for (unsigned char c : item.substr(kAppsFolderPrefix.size())) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '_' || c == '-' || c == '!';
      if (plain) {
        name += static_cast<char>(c);
      } else {
        constexpr char kHex[] = "0123456789ABCDEF";
        name += {'%', kHex[c >> 4], kHex[c & 15]};
      }
    }
    // The bare prefix with no id after it has no picture.
    if (name.empty()) return std::nullopt;
    return icons + "/AppsFolder/" + name + ".png";
  }
  auto parsed = parse_win_path(item);
  // A path that is only a drive has no names and so no picture.
  if (!parsed || parsed->names.empty()) return std::nullopt;
  // Links are followed, so a link to a file counts as a file, while a folder or a missing item
  // gives nothing.
  auto info = file_info_following_links(item);
  if (!info || info->kind != FileKind::File) return std::nullopt;
  // For C:\Apps\x.exe this builds <icons>/<drive>/Apps/x.exe.png, with the drive part as
  // parse_win_path gives it.
  std::string file = icons + "/" + parsed->drive;
  for (const auto& name : parsed->names) file += "/" + name;
  return file + ".png";
}

// The image factory's form: blue, green, red, alpha, the colours multiplied by alpha.
ShellImage premultiplied_bgra(const image::RgbaImage& rgba) {
  ShellImage out{static_cast<std::int32_t>(rgba.width), static_cast<std::int32_t>(rgba.height), rgba.pixels};
  // The bound i + 3 < size skips a trailing partial pixel instead of reading past the buffer.
  for (std::size_t i = 0; i + 3 < out.bgra.size(); i += 4) {
    auto channel = [&](std::size_t at) {
      return static_cast<unsigned>(static_cast<unsigned char>(rgba.pixels[at]));
    };
    const unsigned alpha = channel(i + 3);
    // Rounds to nearest: c = 200 and alpha = 128 give (25600 + 127) / 255 = 100; alpha 255 keeps c
    // and alpha 0 gives 0.
    const auto scaled = [&](unsigned c) { return static_cast<char>((c * alpha + 127) / 255); };
    // Reads come from rgba.pixels, not from out, so swapping red and blue in place cannot read an
    // already overwritten byte; alpha at i + 3 stays as copied.
    out.bgra[i] = scaled(channel(i + 2));
    out.bgra[i + 1] = scaled(channel(i + 1));
    out.bgra[i + 2] = scaled(channel(i));
  }
  return out;
}

}  // namespace

std::optional<ShellImage> render_shell_icon(std::string_view path, std::int32_t size) {
  if (size <= 0) return std::nullopt;
  const auto file = picture_file(path);
  if (!file) return std::nullopt;
  auto png = read_file(windows_path_of(*file));
  if (!png) return std::nullopt;
  auto rgba = image::decode_png(*png);
  // A decoded image with no rows or no columns is treated as no picture.
  if (!rgba || rgba->width == 0 || rgba->height == 0) return std::nullopt;
  return premultiplied_bgra(*rgba);
}

}  // namespace vantoro::platform
