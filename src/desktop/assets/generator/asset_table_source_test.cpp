/*
 * Tests the asset-table generator, the C++ string-literal writer and the icon generator on small
 * inputs and the real icon files. The table test looks for the script hashes, page list, policy
 * wildcards, defining function and browser roots in the generated text. The other tests check
 * refusals and literal escaping.
 */
#include "desktop/assets/generator/asset_table_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/assets/generator/cpp_literal.h"
#include "desktop/assets/generator/host_files.h"
#include "desktop/assets/generator/icon_source.h"

namespace vantoro::desktop {
namespace {

using ::testing::HasSubstr;

// Uses Brotli quality 1 instead of the default 11. The settings hold a backend and the three
// browser-root settings.
AssetTableInput input(std::vector<BuildOutputFile> files) {
  return {"table",
          {"production",
           {{"VITE_BACKEND_URL", "https://p.supabase.co"},
            {"VITE_EXTENSION_CHROME_URL", "https://chromewebstore.google.com/detail/x/y"},
            {"VITE_EXTENSION_FIREFOX_URL", "https://addons.mozilla.org/addon/x/"},
            {"VITE_WEBSITE_URL", "https://www.vantoro.invalid"}}},
          std::move(files),
          1};
}

TEST(AssetTableSource, NamesEveryScriptHashAndPage) {
  auto source = generate_asset_table(
      input({{"/index.html", "<html>"}, {"/b.js", "b"}, {"/a.mjs", "a"}, {"/x.css", "x"}}));
  ASSERT_TRUE(source.ok()) << source.message();
  // The expected hash order, "a" before "b", is the reverse of the input order. ".mjs" counts as a
  // script, while ".css" does not.
  EXPECT_THAT(source->text, HasSubstr(cpp_string_literal(script_hash("a")) + ",\n    " +
                                      cpp_string_literal(script_hash("b")) + ",\n};"));
  EXPECT_THAT(source->text, HasSubstr("{\"/index.html\", {}, {}}"));
  EXPECT_THAT(source->text, HasSubstr("https://*.supabase.co wss://*.supabase.co"));
  EXPECT_THAT(source->text, HasSubstr("const EmbeddedAssets& table()"));
  EXPECT_THAT(source->text,
              HasSubstr("kBrowserUrlRoots[] = {\n    \"https://chromewebstore.google.com/\",\n    "
                        "\"https://addons.mozilla.org/\",\n    \"https://www.vantoro.invalid/\",\n};"));
  // There are four notes because the two font settings, analytics and crash reports are all
  // missing from these settings.
  EXPECT_EQ(source->notes.size(), 4u);
}

TEST(AssetTableSource, RefusesWhatCannotBeServed) {
  EXPECT_THAT(generate_asset_table(input({{"/app.js", "x"}})).message(), HasSubstr("/index.html"));
  // A path without the leading slash is refused too.
  EXPECT_FALSE(generate_asset_table(input({{"index.html", "x"}})).ok());
  AssetTableInput bad_name = input({{"/index.html", "x"}});
  bad_name.symbol = "a-b";
  EXPECT_FALSE(generate_asset_table(bad_name).ok());
  AssetTableInput bad_setting = input({{"/index.html", "x"}});
  bad_setting.settings.values["VITE_CRASH_DSN"] = "nonsense";
  EXPECT_THAT(generate_asset_table(bad_setting).message(), HasSubstr("VITE_CRASH_DSN"));
  AssetTableInput plain_site = input({{"/index.html", "x"}});
  // Plain http for a site that is not loopback fails in browser_url_roots, and the error names the
  // setting.
  plain_site.settings.values["VITE_WEBSITE_URL"] = "http://www.vantoro.invalid";
  EXPECT_THAT(generate_asset_table(plain_site).message(), HasSubstr("VITE_WEBSITE_URL"));
}

TEST(CppLiteral, KeepsEveryByteAndQuotesWhatMustBe) {
  // Quote, backslash and question mark become the three-digit octal escapes 042, 134 and 077.
  EXPECT_EQ(cpp_string_literal("a\"b\\c?d"), R"("a\042b\134c\077d")");
  // The last byte is the digit "7", which stays a separate character because an octal escape stops
  // after three digits.
  EXPECT_EQ(cpp_string_literal(std::string("\0\x7f\xff"
                                           "7",
                                           4)),
            R"("\000\177\3777")");
  const std::string long_text(250, 'x');
  // Long text is split into adjacent literals of at most 99 characters, so 250 characters give 99
  // + 99 + 52.
  EXPECT_EQ(cpp_string_literal(long_text), "\"" + std::string(99, 'x') + "\"\n    \"" + std::string(99, 'x') +
                                               "\"\n    \"" + std::string(52, 'x') + "\"");
}

std::string icon_file(std::string_view name) {
  return read_host_file(std::string(VANTORO_ICONS_DIR) + "/" + std::string(name)).value_or("");
}

TEST(IconSource, EmbedsTheSmallIconAsRgbaAndChecksTheSizes) {
  const IconFiles icons{icon_file("icon.ico"), icon_file("32x32.png"), icon_file("128x128.png")};
  auto source = generate_icon_source(icons, "icons");
  ASSERT_TRUE(source.ok()) << source.message();
  // Only the 16 x 16 image of the ICO is embedded as RGBA, and subtracting one from sizeof drops
  // the literal's terminating zero.
  EXPECT_THAT(*source, HasSubstr("{16, 16, {kDefaultWindowIcon, sizeof(kDefaultWindowIcon) - 1}}"));

  // Swapped files fail with a message that names the file and the size it actually has.
  EXPECT_THAT(generate_icon_source({icons.ico, icons.window_png, icons.window_png}, "icons").message(),
              HasSubstr("32x32.png is 128x128"));
  EXPECT_THAT(generate_icon_source({icons.ico, icons.tray_png, icons.tray_png}, "icons").message(),
              HasSubstr("128x128.png is 32x32"));
  EXPECT_FALSE(generate_icon_source({icons.tray_png, icons.tray_png, icons.window_png}, "icons").ok());
}

}  // namespace
}  // namespace vantoro::desktop
