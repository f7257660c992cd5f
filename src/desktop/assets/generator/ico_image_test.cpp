/*
 * Tests the icon reader on the app's own icon file and on a hand-built 2 x 2 icon whose bytes are
 * known, and checks that cut or altered files are refused. The hand-built file is assembled with
 * put, a little-endian writer, so each header field can be traced against read_ico and
 * decode_ico_entry.
 */
#include "desktop/assets/generator/ico_image.h"

#include <gtest/gtest.h>

#include "desktop/assets/generator/host_files.h"

namespace vantoro::desktop {
namespace {

std::string icon_file(std::string_view name) {
  // A missing file yields an empty string, which read_ico refuses, so the test fails on its
  // assertion.
  return read_host_file(std::string(VANTORO_ICONS_DIR) + "/" + std::string(name)).value_or("");
}

void put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// An icon file with one 2 x 2 bitmap whose four pixels differ: bottom-up BGRA rows, then the mask.
std::string two_by_two_icon() {
  std::string bitmap;
  // Bitmap header: size 40, width 2, height 4 (image plus mask), one plane and 32 bits, then
  // compression 0 and image size 16. These are 24 bytes, padded to 40 below.
  put(bitmap, 40, 4), put(bitmap, 2, 4), put(bitmap, 4, 4), put(bitmap, 1, 2), put(bitmap, 32, 2);
  put(bitmap, 0, 4), put(bitmap, 16, 4);
  bitmap += std::string(16, '\0');                               // resolution and palette: unused
  bitmap += std::string("\x03\x02\x01\xff\x13\x12\x11\xff", 8);  // bottom row: (1,2,3) (17,18,19)
  bitmap += std::string("\x23\x22\x21\x80\x33\x32\x31\x00", 8);  // top row: (33,34,35) half, (49,50,51) clear
  bitmap += std::string(8, '\0');
  std::string file;
  // Icon header (reserved 0, type 1, one image), then the 16-byte entry. It holds width 2, height
  // 2, the colour count and reserved byte as one zero word, one plane, 32 bits, the bitmap's size
  // and its offset 22 = 6 + 16.
  put(file, 0, 2), put(file, 1, 2), put(file, 1, 2);
  put(file, 2, 1), put(file, 2, 1), put(file, 0, 2), put(file, 1, 2), put(file, 32, 2);
  put(file, static_cast<std::uint32_t>(bitmap.size()), 4), put(file, 22, 4);
  return file + bitmap;
}

TEST(IcoImage, TheAppIconHoldsNineSizesAt32Bits) {
  const std::string file = icon_file("icon.ico");
  auto entries = read_ico(file);
  ASSERT_TRUE(entries.ok()) << entries.message();
  std::vector<std::uint32_t> sizes;
  for (const IcoEntry& entry : *entries) {
    sizes.push_back(entry.width);
    EXPECT_EQ(entry.height, entry.width);
    EXPECT_EQ(entry.bits_per_pixel, 32);
    auto image = decode_ico_entry(entry);
    ASSERT_TRUE(image.ok()) << entry.width << ": " << image.message();
    EXPECT_EQ(image->pixels.size(), std::size_t{entry.width} * entry.width * 4);
  }
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
}

TEST(IcoImage, BitmapsTurnIntoRgbaRowsFromTheTop) {
  const std::string file = two_by_two_icon();
  auto entries = read_ico(file);
  ASSERT_TRUE(entries.ok()) << entries.message();
  ASSERT_EQ(entries->size(), 1u);
  auto image = decode_ico_entry((*entries)[0]);
  ASSERT_TRUE(image.ok()) << image.message();
  // The stored top row comes out first, with blue and red swapped: 23 22 21 80 becomes 21 22 23
  // 80.
  EXPECT_EQ(image->pixels,
            std::string("\x21\x22\x23\x80\x31\x32\x33\x00\x01\x02\x03\xff\x11\x12\x13\xff", 16));
}

TEST(IcoImage, RefusesDamagedFiles) {
  const std::string good = two_by_two_icon();
  std::string wrong_depth = good;
  // The bitmap starts at offset 22 and byte 14 of its header is the bit count. This makes a 24-bit
  // bitmap that read_ico accepts but decode_ico_entry refuses.
  wrong_depth[22 + 14] = 24;
  for (const std::string& file :
       {std::string(), std::string("\0\0\2\0\1\0", 6), good.substr(0, 15), good.substr(0, 40), wrong_depth}) {
    auto entries = read_ico(file);
    if (!entries.ok()) continue;
    for (const IcoEntry& entry : *entries) EXPECT_FALSE(decode_ico_entry(entry).ok());
  }
  EXPECT_FALSE(decode_png("not a png").ok());
}

}  // namespace
}  // namespace vantoro::desktop
