/*
 * Parses a Windows icon file's directory into entries that view into the file's bytes, and turns
 * one entry into top-down RGBA pixels. Each entry's data is a view into FILE, so the entries stay
 * usable only while those bytes do. read_ico checks every image's byte range against the file.
 * decode_ico_entry hands PNG entries to decode_png and converts only 32-bit uncompressed bitmaps
 * itself.
 */
#include "desktop/assets/generator/ico_image.h"

#include <cstring>

namespace vantoro::desktop {
namespace {

constexpr std::size_t kIcoHeaderBytes = 6;
constexpr std::size_t kIcoEntryBytes = 16;
constexpr std::size_t kBitmapHeaderBytes = 40;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Assembles SIZE bytes starting at AT, lowest byte first: bytes 16 00 read with size 2 give 22.
// Callers must already have checked that the range lies inside BYTES.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

}  // namespace

Result<std::vector<IcoEntry>> read_ico(std::string_view file) {
  // The header holds a reserved zero, the type 1 and the image count, and the directory of 16-byte
  // entries follows at offset 6.
  if (file.size() < kIcoHeaderBytes || little_endian(file, 0, 2) != 0 || little_endian(file, 2, 2) != 1)
    return make_error("not an icon file");
  const std::size_t count = little_endian(file, 4, 2);
  if (file.size() < kIcoHeaderBytes + count * kIcoEntryBytes) return make_error("icon directory cut short");

  std::vector<IcoEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kIcoHeaderBytes + i * kIcoEntryBytes;
    const std::uint32_t width = little_endian(file, at, 1);
    const std::uint32_t height = little_endian(file, at + 1, 1);
    const std::uint32_t size = little_endian(file, at + 8, 4);
    const std::uint32_t offset = little_endian(file, at + 12, 4);
    // Written as two comparisons so that offset plus size cannot overflow; an offset past the end
    // is refused before the subtraction.
    if (offset > file.size() || size > file.size() - offset) return make_error("icon image outside the file");
    // A width or height byte of 0 stands for 256.
    entries.push_back({width == 0 ? 256 : width, height == 0 ? 256 : height,
                       static_cast<std::uint16_t>(little_endian(file, at + 6, 2)),
                       file.substr(offset, size)});
  }
  return entries;
}

Result<RgbaImage> decode_ico_entry(const IcoEntry& entry) {
  if (entry.data.starts_with(kPngSignature)) return decode_png(entry.data);

  const std::string_view bitmap = entry.data;
  if (bitmap.size() < kBitmapHeaderBytes) return make_error("icon bitmap cut short");
  const std::uint32_t header_size = little_endian(bitmap, 0, 4);
  const std::uint32_t width = little_endian(bitmap, 4, 4);
  const std::uint32_t double_height = little_endian(bitmap, 8, 4);  // the image and its mask
  const std::uint32_t bits = little_endian(bitmap, 14, 2);
  const std::uint32_t compression = little_endian(bitmap, 16, 4);
  if (bits != 32 || compression != 0) return make_error("only 32-bit uncompressed icon bitmaps are read");
  if (width != entry.width || double_height != 2 * entry.height)
    return make_error("icon bitmap size differs from its directory entry");
  // Rows have no padding at 32 bits, so a 2-pixel row is 8 bytes.
  const std::size_t row_bytes = std::size_t{width} * 4;
  if (header_size < kBitmapHeaderBytes || header_size > bitmap.size() ||
      bitmap.size() - header_size < row_bytes * entry.height)
    return make_error("icon bitmap cut short");

  RgbaImage image{width, entry.height, std::string(row_bytes * entry.height, '\0')};
  for (std::uint32_t row = 0; row < entry.height; ++row) {
    // Rows are stored bottom-up, so output row 0 comes from the last stored row. Within each
    // pixel, bytes 0 and 2 swap to turn BGRA into RGBA. The mask after the pixel rows is not read;
    // alpha comes from each pixel's fourth byte.
    const char* from = bitmap.data() + header_size + (entry.height - 1 - row) * row_bytes;
    char* to = image.pixels.data() + row * row_bytes;
    for (std::size_t x = 0; x < row_bytes; x += 4) {
      to[x] = from[x + 2];
      to[x + 1] = from[x + 1];
      to[x + 2] = from[x];
      to[x + 3] = from[x + 3];
    }
  }
  return image;
}

}  // namespace vantoro::desktop
