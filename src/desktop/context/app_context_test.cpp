/*
 * Checks the built context against the build's own inputs: the version against the VERSION file,
 * the fixed window, package and update values, the icon sizes, and the embedded assets against the
 * front end's build output. The content security policy is recomposed from the front end's
 * settings file and must match the context's text and the policy served with the page. The tests
 * read paths named by build macros, so they depend on the front end having been built for this
 * build's mode. A final test checks that the permissions belong to window "main" at the app's
 * origin.
 */
#include "desktop/context/app_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/assets/content_security_policy.h"
#include "desktop/assets/generator/asset_table_source.h"
#include "desktop/assets/generator/host_files.h"
#include "desktop/assets/generator/ico_image.h"
#include "desktop/assets/serve_asset.h"

namespace vantoro::desktop {
namespace {

using ::testing::HasSubstr;

// A missing or unreadable file yields an empty string, so a comparison fails instead of the test
// stopping.
std::string read_file(const std::filesystem::path& path) { return read_host_file(path).value_or(""); }

TEST(AppContext, IdentityPackageAndUpdaterSection) {
  const AppContext context = build_app_context();
  EXPECT_EQ(context.product_name, "Vantoro");
  EXPECT_EQ(context.identifier, "app.vantoro");
  std::string version_file = read_file(VANTORO_VERSION_FILE);
  // Strips trailing line ends, e.g. "1.2.3\r\n" becomes "1.2.3", so the file matches the version's
  // text.
  while (!version_file.empty() && (version_file.back() == '\n' || version_file.back() == '\r'))
    version_file.pop_back();
  EXPECT_EQ(context.version.text(), version_file);
  EXPECT_EQ(context.package.version, context.version);
  EXPECT_EQ(context.package.name, "Vantoro");
  EXPECT_EQ(context.package.package_name, "vantoro");
  EXPECT_EQ(context.package.description, "Vantoro – Focus Mode für Schüler & Studenten");
  // 44 characters but 48 bytes: the dash takes three bytes and each ü two in UTF-8, so this pins
  // the encoding.
  EXPECT_EQ(context.package.description.size(), 48u);
  EXPECT_FALSE(context.package.authors.empty());
  EXPECT_TRUE(context.updater.active);
  // One endpoint when the build names a feed, none otherwise.
  EXPECT_LE(context.updater.endpoints.size(), 1u);
  EXPECT_FALSE(context.updater.pubkey.empty());
  EXPECT_EQ(std::vector<std::string_view>(context.bundle_icons.begin(), context.bundle_icons.end()),
            (std::vector<std::string_view>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                           "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_NE(context.app_scheme, "vantoro");  // the sign-in callback's scheme
  EXPECT_TRUE(context.app_origin.starts_with(std::string(context.app_scheme) + "://"));
}

TEST(AppContext, WindowMain) {
  const WindowConfig window = build_app_context().main_window;
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.content, "index.html");
  EXPECT_EQ(window.title, "Vantoro");
  EXPECT_EQ(window.size, (WindowSize{960, 760}));
  EXPECT_EQ(window.min_size, (WindowSize{800, 640}));
  EXPECT_FALSE(window.max_size.has_value());
  EXPECT_FALSE(window.centered);
  EXPECT_FALSE(window.visible);
  EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
  EXPECT_TRUE(window.decorated && window.focus_when_shown && window.in_taskbar && window.scripts_enabled);
  EXPECT_FALSE(window.fullscreen || window.maximized || window.transparent || window.always_on_top ||
               window.always_on_bottom || window.on_all_workspaces || window.zoom_hotkeys);
  EXPECT_FALSE(window.private_web_view);
}

TEST(AppContext, Icons) {
  const EmbeddedIcons& icons = *build_app_context().icons;
  EXPECT_EQ(icons.default_window_icon.width, 16u);
  EXPECT_EQ(icons.default_window_icon.height, 16u);
  // 16 × 16 pixels at four bytes each give 1024 bytes; byte 3 is the first pixel's fourth byte.
  EXPECT_EQ(icons.default_window_icon.pixels.size(), 1024u);
  EXPECT_EQ(icons.default_window_icon.pixels.substr(3, 1), std::string(1, '\0'));  // a transparent corner
  // The tray image must decode to 32 × 32 and the window icon to 128 × 128.
  for (const auto& [png, size] : {std::pair{icons.tray_png, 32u}, {icons.window_png, 128u}}) {
    auto image = decode_png(png);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->width, size);
    EXPECT_EQ(image->height, size);
  }
}

// The real front end's build output, in the mode this build embeds.
TEST(AppContext, EmbedsTheFrontEndsBuildOutput) {
  const AppContext context = build_app_context();
  const EmbeddedAssets& assets = *context.assets;
  const std::filesystem::path dist = std::filesystem::path(VANTORO_FRONTEND_OUT) / "dist";

  std::size_t files = 0;
  // Counts only regular files, so each file of the build output must have exactly one entry.
  for (const auto& file : std::filesystem::recursive_directory_iterator(dist))
    if (file.is_regular_file()) ++files;
  EXPECT_EQ(assets.entries.size(), files);
  std::vector<std::string> scripts;
  for (const AssetEntry& entry : assets.entries) {
    auto plain = decompress_asset(entry);
    ASSERT_TRUE(plain.ok()) << entry.path;
    // The path is appended as plain text, so each entry path carries its own leading separator.
    EXPECT_EQ(*plain, read_file(dist.string() + std::string(entry.path))) << entry.path;
    if (entry.content_type == "text/javascript") scripts.push_back(script_hash(*plain));
  }
  // The entry script and the chunks loaded after the first screen each carry a hash.
  EXPECT_FALSE(scripts.empty());
  // Compared as sets: every script's hash must be listed, and nothing else.
  EXPECT_THAT(std::vector<std::string>(assets.script_hashes.begin(), assets.script_hashes.end()),
              testing::UnorderedElementsAreArray(scripts));

  auto settings =
      read_frontend_settings(read_file(std::filesystem::path(VANTORO_FRONTEND_OUT) / "settings.json"));
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(assets.mode, settings->mode);
  auto policy = compose_content_security_policy(*settings);
  ASSERT_TRUE(policy.ok());
  EXPECT_EQ(context.content_security_policy, policy->text);
  if (assets.mode == "desktop-e2e") {
    // The port is the settings file's or one of the build's own (VANTORO_TEST_BACKEND_PORT).
    const std::string backend(settings->value("VITE_BACKEND_URL"));
    ASSERT_THAT(backend, ::testing::StartsWith("http://127.0.0.1:"));
    const std::string port = backend.substr(std::string_view("http://127.0.0.1:").size());
    EXPECT_THAT(policy->text,
                HasSubstr("connect-src 'self' http://127.0.0.1:" + port + " ws://127.0.0.1:" + port));
  }

  // Serving "/" returns the entry page with the policy that goes with it.
  auto page = serve_asset(assets, "/");
  ASSERT_TRUE(page.ok());
  EXPECT_THAT(page->body, HasSubstr("<title>Vantoro</title>"));
  // Each hash is preceded by a space, so it stands as its own source in the list.
  for (const std::string& hash : scripts) EXPECT_THAT(*page->content_security_policy, HasSubstr(" " + hash));
  EXPECT_THAT(*page->content_security_policy, HasSubstr("; script-src 'self' '"));
}

TEST(AppContext, GrantsAreThoseOfWindowMainAtTheAppsOrigin) {
  const AppContext context = build_app_context();
  EXPECT_EQ(context.permissions.window_label, context.main_window.label);
  EXPECT_EQ(context.permissions.app_origin, context.app_origin);
  // With the same window and origin, showing the window is granted and closing it is refused.
  EXPECT_TRUE(check_operation(context.permissions, {"main", context.app_origin, "window.show", ""}).ok());
  EXPECT_FALSE(check_operation(context.permissions, {"main", context.app_origin, "window.close", ""}).ok());
}

}  // namespace
}  // namespace vantoro::desktop
