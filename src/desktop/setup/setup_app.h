#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/commands/app_handle.h"
#include "shared/result.h"

// The app's visible shell once the framework has built it: the tray with its menu, window "main" (closing
// hides it), the enforcer's start, and the sign-in callback of a second start.
namespace vantoro::desktop {

inline constexpr std::string_view kOpenItemId = "open";
inline constexpr std::string_view kQuitItemId = "quit";
inline constexpr std::string_view kOpenItemText = "Öffnen";
inline constexpr std::string_view kQuitItemText = "Beenden";
inline constexpr std::string_view kTrayTooltip = "Vantoro";
// Read from the working folder; the built-in image stands in when it is missing or no PNG.
inline constexpr std::string_view kTrayImageFile = R"(icons\icon.png)";
inline constexpr std::string_view kAutostartSwitch = "--autostart";
inline constexpr std::string_view kCallbackScheme = "vantoro://";
inline constexpr std::string_view kOAuthCallbackEvent = "oauth-callback";

struct SetupInputs {
  std::string_view built_in_tray_png;    // 32 x 32
  std::string_view built_in_window_png;  // 128 x 128
  std::string working_folder;            // Windows path of the process's working folder
  std::function<void(AppHandle&)> start_enforcer;
};

// Builds the tray, wires window "main" and starts the enforcer. An error of the menu or the tray icon is
// returned (the application's build fails with it); a built-in image that does not decode and a missing
// window "main" end the process (stop_with_internal_error).
Status setup_app(AppHandle& app, const SetupInputs& inputs);

// "open" shows window "main", "quit" ends the application with exit code 0, any other id does nothing.
void on_tray_menu_event(AppHandle& app, std::string_view item_id);

// The release of the left button shows window "main"; every other event is ignored.
void on_tray_icon_event(AppHandle& app, const TrayIconEvent& event);

// A second start of the program handed over its ARGUMENTS: window "main" comes to the front, and the first
// callback URL among them goes to the front end as "oauth-callback". The working folder is not used.
void on_second_instance(AppHandle& app, std::span<const std::string> arguments,
                        std::string_view working_folder);

// The first argument that starts with "vantoro://" (exact bytes), if any.
std::optional<std::string> find_callback_url(std::span<const std::string> arguments);

// Show, unminimize, focus; each request's error dropped, nothing at all without window "main".
void bring_main_window_to_front(AppHandle& app);

}  // namespace vantoro::desktop
