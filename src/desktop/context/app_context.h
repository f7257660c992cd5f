#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "desktop/assets/embedded_assets.h"
#include "desktop/assets/embedded_icons.h"
#include "desktop/context/semantic_version.h"
#include "desktop/context/window_permissions.h"

namespace vantoro::desktop {

// Logical (device-independent) pixels.
struct WindowSize {
  int width;
  int height;
  bool operator==(const WindowSize&) const = default;
};

// Window "main": the app's only window.
struct WindowConfig {
  std::string_view label;
  std::string_view content;  // the embedded page, from the root of the app's origin
  std::string_view title;
  WindowSize size;
  WindowSize min_size;
  std::optional<WindowSize> max_size;
  bool centered;  // false: the system places the window
  bool visible;   // at creation; start-up shows it unless started with "--autostart"
  bool resizable;
  bool maximizable;
  bool minimizable;
  bool closable;
  bool decorated;
  bool focus_when_shown;
  bool fullscreen;
  bool maximized;
  bool transparent;
  bool always_on_top;
  bool always_on_bottom;
  bool on_all_workspaces;
  bool in_taskbar;
  bool private_web_view;  // false: cookies and local storage kept per user across starts
  bool scripts_enabled;
  bool zoom_hotkeys;
};

struct UpdaterSection {
  bool active;
  std::span<const std::string_view> endpoints;  // the service's update feed; the app never reads this section
  std::string_view pubkey;
};

struct PackageInfo {
  std::string_view name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// Everything the desktop shell needs before it opens anything, fixed when the program is built.
struct AppContext {
  std::string_view product_name;
  SemanticVersion version;
  std::string_view identifier;  // also the per-user data folder's name (%APPDATA%\app.vantoro)
  std::string_view app_scheme;  // the scheme the shell serves the embedded front end under
  std::string_view app_origin;
  WindowConfig main_window;
  std::string_view content_security_policy;
  std::span<const std::string_view> bundle_icons;
  UpdaterSection updater;
  PackageInfo package;
  const EmbeddedIcons* icons;  // the default window icon, the tray image and window "main"'s icon
  const EmbeddedAssets* assets;
  WindowPermissions permissions;
};

// The context with the front end compiled into this program. Built once per process, from constants.
AppContext build_app_context();
// The same with another front end (tests).
AppContext build_app_context(const EmbeddedAssets& assets);

}  // namespace vantoro::desktop
