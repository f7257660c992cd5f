// App icons as PNG data URLs, with a renderer of the test's own and once through the stand-in shell.
#include "desktop/app_icons/app_icons.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "shared/image/png_image.h"
#include "shared/text/base64.h"
#include "testing/temp_root.h"

namespace vantoro::desktop {
namespace {

// One pixel per four bytes, in the order given.
std::string pixels(std::initializer_list<std::array<unsigned char, 4>> list) {
  std::string out;
  for (const auto& p : list) out.append(reinterpret_cast<const char*>(p.data()), 4);
  return out;
}

// A renderer that gives IMAGE for every item and notes what it was asked.
struct FakeRenderer {
  platform::ShellImage image;
  std::vector<std::string> asked;
  IconRenderer renderer() {
    return [this](std::string_view path, std::int32_t size) -> std::optional<platform::ShellImage> {
      asked.push_back(std::string(path) + " @" + std::to_string(size));
      // The default image has width 0, which makes the renderer return nothing.
      if (image.width == 0) return std::nullopt;
      return image;
    };
  }
};

// The RGBA pixels of PNG.
std::string decoded(const std::optional<std::string>& png) {
  if (!png) return "<none>";
  auto image = image::decode_png(*png);
  return image ? image->pixels : "<not a PNG>";
}

constexpr std::string_view kExe = R"(C:\Program Files\Tool\tool.exe)";

TEST(AppIcons, ColoursAreTakenOutOfPremultipliedImages) {
  struct Case {
    const char* what;
    std::string bgra;
    std::string rgba;
  };
  // Pixel {1,2,3,200} is swapped to 3,2,1, and each value is divided back: (3*255+100)/200 = 4,
  // (2*255+100)/200 = 3, (1*255+100)/200 = 1. In the second case 30 exceeds alpha 20, so it is
  // only swapped. In the rounded case, 3, 2 and 1 at alpha 3 give 255, 170 and 85.
  const Case cases[] = {
      {"A=128, c=64 gives 128; alpha 0 and 255 keep their colours",
       pixels({{64, 32, 0, 128}, {10, 20, 30, 255}, {0, 0, 0, 0}, {1, 2, 3, 200}}),
       pixels({{0, 64, 128, 128}, {30, 20, 10, 255}, {0, 0, 0, 0}, {4, 3, 1, 200}})},
      {"a channel above its alpha makes the whole image straight",
       pixels({{64, 32, 0, 128}, {10, 20, 30, 20}}), pixels({{0, 32, 64, 128}, {30, 20, 10, 20}})},
      {"at most 255", pixels({{3, 3, 3, 3}, {0, 0, 0, 255}}), pixels({{255, 255, 255, 3}, {0, 0, 0, 255}})},
      {"rounded", pixels({{1, 2, 3, 3}, {0, 0, 0, 255}}), pixels({{255, 170, 85, 3}, {0, 0, 0, 255}})},
  };
  for (const auto& c : cases) {
    // Two pixels per row, so the height is the byte count divided by 8.
    FakeRenderer fake{{2, static_cast<std::int32_t>(c.bgra.size() / 8), c.bgra}, {}};
    EXPECT_EQ(decoded(extract_icon_png(fake.renderer(), kExe, 64)), c.rgba) << c.what;
  }
}

TEST(AppIcons, NoVisiblePixelNoIcon) {
  // Alpha 0 everywhere gives no icon, even with coloured channels, while a single alpha of 1 is
  // enough for one.
  FakeRenderer none{{2, 1, pixels({{9, 9, 9, 0}, {0, 0, 0, 0}})}, {}};
  EXPECT_EQ(extract_icon_png(none.renderer(), kExe, 64), std::nullopt);
  FakeRenderer one{{2, 1, pixels({{9, 9, 9, 0}, {0, 0, 0, 1}})}, {}};
  EXPECT_NE(extract_icon_png(one.renderer(), kExe, 64), std::nullopt);
  FakeRenderer nothing;
  EXPECT_EQ(extract_icon_png(nothing.renderer(), kExe, 64), std::nullopt);
  // A 2 by 2 picture needs 16 bytes but gets 4.
  FakeRenderer torn{{2, 2, pixels({{0, 0, 0, 255}})}, {}};  // fewer bytes than its size says
  EXPECT_EQ(extract_icon_png(torn.renderer(), kExe, 64), std::nullopt);
}

TEST(AppIcons, ALargerBitmapKeepsItsSize) {
  // The renderer answers a request for 64 with 256 by 128. The PNG keeps that size, and the
  // renderer was asked only once, at 64.
  FakeRenderer fake{{256, 128, std::string(256 * 128 * 4, '\xff')}, {}};
  auto png = extract_icon_png(fake.renderer(), kExe, 64);
  ASSERT_TRUE(png);
  auto image = image::decode_png(*png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 256u);
  EXPECT_EQ(image->height, 128u);
  EXPECT_EQ(fake.asked, std::vector<std::string>{std::string(kExe) + " @64"});
}

TEST(AppIcons, OnlyAbsoluteExePathsAndAppsFolderItemsReachTheShell) {
  FakeRenderer fake{{1, 1, pixels({{0, 0, 0, 255}})}, {}};
  const std::vector<std::string> sources = {
      R"(C:\Program Files\Tool\TOOL.EXE)",
      "shell:AppsFolder\\Microsoft.WindowsCalculator_8wekyb3d8bbwe!App",
      "tool.exe",
      R"(Tool\tool.exe)",
      R"(C:\Users\student\Desktop\Tool.lnk)",
      "shell:appsfolder\\Microsoft.WindowsCalculator_8wekyb3d8bbwe!App",
      "Shell:AppsFolder\\x",
      "shell:AppsFolder",
      ".exe",
      "",
      R"(C:\Program Files\Tool\TOOL.EXE)",
  };
  IconMap map;
  icon_data_urls(fake.renderer(), sources, map);
  // Only the upper-case .EXE path and the exact-case AppsFolder item reach the renderer, the path
  // twice because it is listed twice. Relative paths, the .lnk, other-case prefixes, a prefix
  // without its backslash and the empty string never reach it.
  EXPECT_EQ(fake.asked,
            (std::vector<std::string>{sources[0] + " @64", sources[1] + " @64", sources[0] + " @64"}));
  // The repeated path writes over its own entry, so three rendered sources leave two entries.
  ASSERT_EQ(map.size(), 2u);
  const std::string& url = map.at(sources[0]);
  ASSERT_TRUE(url.starts_with(kPngDataUrlPrefix));
  auto png = text::base64_decode(std::string_view(url).substr(kPngDataUrlPrefix.size()));
  ASSERT_TRUE(png);
  EXPECT_EQ(decoded(*png), pixels({{0, 0, 0, 255}}));
  // Both sources got the same one-pixel picture, so their URLs are equal.
  EXPECT_EQ(map.at(sources[1]), url);
}

TEST(AppIcons, ThroughTheStandInShell) {
  testing::TempRoot root;
  const std::string exe = R"(C:\Program Files\Tool\tool.exe)";
  ASSERT_TRUE(platform::create_directories(R"(C:\Program Files\Tool)").ok());
  ASSERT_TRUE(platform::write_file(exe, "MZ").ok());
  // The picture the shell keeps for it, in straight colours; the shell hands it on premultiplied.
  const std::string straight = pixels({{200, 100, 50, 128}, {10, 20, 30, 255}});
  // The picture lies under the root's shell\icons tree, with the drive letter as a folder and
  // ".png" after the file name.
  ASSERT_TRUE(
      platform::create_directories(R"(Z:)" + root.path() + R"(\shell\icons\C\Program Files\Tool)").ok());
  ASSERT_TRUE(
      platform::write_file(R"(Z:)" + root.path() + R"(\shell\icons\C\Program Files\Tool\tool.exe.png)",
                           *image::encode_png({2, 1, straight}))
          .ok());
  const IconRenderer shell = platform::render_shell_icon;
  // Premultiplying and back loses a little of the half-transparent pixel.
  EXPECT_EQ(decoded(extract_icon_png(shell, exe, 64)), pixels({{199, 100, 50, 128}, {10, 20, 30, 255}}));
  // The same file written in another letter case finds the same picture.
  EXPECT_EQ(decoded(extract_icon_png(shell, R"(C:\PROGRAM FILES\tool\Tool.exe)", 64)),
            pixels({{199, 100, 50, 128}, {10, 20, 30, 255}}));
  // A path without a file, and a file without a picture, give none.
  EXPECT_EQ(extract_icon_png(shell, R"(C:\Program Files\Tool\gone.exe)", 64), std::nullopt);
  ASSERT_TRUE(platform::write_file(R"(C:\Program Files\Tool\other.exe)", "MZ").ok());
  EXPECT_EQ(extract_icon_png(shell, R"(C:\Program Files\Tool\other.exe)", 64), std::nullopt);
}

}  // namespace
}  // namespace vantoro::desktop
