/*
 * Builds the shell's fixed context from compile-time constants: identity, the custom scheme and
 * origin, the main window's settings, bundle icons, the update section and package data. The
 * version is parsed from VANTORO_VERSION at compile time, and a text that is not MAJOR.MINOR.PATCH
 * stops the build. The assets passed in supply the content security policy, and the context keeps
 * pointers to them and to the embedded icons, so those must outlive it. Permissions are derived
 * from the origin alone.
 */
#include "desktop/context/app_context.h"

#include <array>

#include "desktop/context/embedded.h"

namespace vantoro::desktop {
namespace {

constexpr std::string_view kProductName = "Vantoro";
constexpr std::string_view kIdentifier = "app.vantoro";
// Not "vantoro": that scheme carries the sign-in callback to the app.
constexpr std::string_view kAppScheme = "vantoro-app";
constexpr std::string_view kAppOrigin = "vantoro-app://app";

// Parsed at compile time; the static_assert below guarantees the dereferences of kVersion further
// down always find a value.
constexpr auto kVersion = parse_semantic_version(VANTORO_VERSION);
static_assert(kVersion.has_value(), "VERSION holds no semantic version (MAJOR.MINOR.PATCH)");

// The test expects permissions.window_label to equal this label while window_permissions receives
// only the origin, so renaming "main" here must agree with that.
constexpr WindowConfig kMainWindow{
    .label = "main",
    .content = "index.html",
    .title = kProductName,
    .size = {960, 760},
    .min_size = {800, 640},
    .max_size = std::nullopt,
    .centered = false,
    .visible = false,
    .resizable = true,
    .maximizable = true,
    .minimizable = true,
    .closable = true,
    .decorated = true,
    .focus_when_shown = true,
    .fullscreen = false,
    .maximized = false,
    .transparent = false,
    .always_on_top = false,
    .always_on_bottom = false,
    .on_all_workspaces = false,
    .in_taskbar = true,
    .private_web_view = false,
    .scripts_enabled = true,
    .zoom_hotkeys = false,
};

// The test pins both the names and their order.
constexpr std::string_view kBundleIcons[] = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                             "icons/icon.icns", "icons/icon.ico"};

// The service's update feed; a build without one (the default) names no endpoint.
constexpr std::string_view kUpdateFeed = VANTORO_UPDATE_FEED_URL;
// Used only when the feed is not empty; then the endpoints span covers exactly this one URL.
constexpr std::array<std::string_view, 1> kUpdateEndpoints{kUpdateFeed};

constexpr PackageInfo kPackage{
    .name = kProductName,
    .version = *kVersion,
    .authors = "Vantoro",
    .description = "Vantoro – Focus Mode für Schüler & Studenten",
    .package_name = "vantoro",
};

}  // namespace

// An empty feed gives an empty span, so the updater never lists an empty URL as an endpoint;
// assets is kept by address, so the caller's assets must live as long as the returned context.
AppContext build_app_context(const EmbeddedAssets& assets) {
  return {
      .product_name = kProductName,
      .version = *kVersion,
      .identifier = kIdentifier,
      .app_scheme = kAppScheme,
      .app_origin = kAppOrigin,
      .main_window = kMainWindow,
      .content_security_policy = assets.content_security_policy,
      .bundle_icons = kBundleIcons,
      .updater = {.active = true,
                  .endpoints = kUpdateFeed.empty() ? std::span<const std::string_view>() : kUpdateEndpoints,
                  .pubkey = VANTORO_UPDATE_PUBLIC_KEY},
      .package = kPackage,
      .icons = &embedded_icons(),
      .assets = &assets,
      .permissions = window_permissions(kAppOrigin),
  };
}

// Uses the front end compiled into this program, the same one every other call gets.
AppContext build_app_context() { return build_app_context(embedded_frontend()); }

}  // namespace vantoro::desktop
