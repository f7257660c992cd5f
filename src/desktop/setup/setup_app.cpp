/*
 * Sets up the app's shell in a fixed order: tray menu, tray icon, the close behaviour of window
 * "main", showing the window, starting the enforcer, and the window icon. A menu or tray icon
 * error returns before anything after it runs, including the enforcer. An undecodable built-in
 * image or a missing main window ends the process. The tray handlers and the second-start handler
 * all reach the window through bring_main_window_to_front, which does nothing when there is no
 * window.
 */
#include "desktop/setup/setup_app.h"

#include <algorithm>
#include <array>

#include "desktop/core/internal_error.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "shared/image/png_image.h"
#include "shared/json/json.h"

namespace vantoro::desktop {
namespace {

constexpr std::array kTrayMenu = {TrayMenuItem{kOpenItemId, kOpenItemText, true},
                                  TrayMenuItem{kQuitItemId, kQuitItemText, true}};

Result<RgbaImage> read_png_file(std::string_view path) {
  auto file = platform::read_file(path);
  if (!file) return file.error();
  return image::decode_png(*file);
}

// The working folder's image is used only when it both reads and decodes; any failure there
// silently falls back to the built-in image.
RgbaImage tray_image(const SetupInputs& inputs) {
  // An empty working folder skips the file lookup instead of joining a relative path.
  if (!inputs.working_folder.empty()) {
    auto own = read_png_file(platform::win_join(inputs.working_folder, kTrayImageFile));
    if (own) return std::move(own).value();
  }
  auto built_in = image::decode_png(inputs.built_in_tray_png);
  if (!built_in) stop_with_internal_error("Fallback icon muss geladen werden können");
  return std::move(built_in).value();
}

bool started_hidden(const std::vector<std::string>& arguments) {
  // Matches whole arguments exactly, including the program path, so "--Autostart" and
  // "--autostart=1" do not hide the window.
  return std::find(arguments.begin(), arguments.end(), kAutostartSwitch) != arguments.end();
}

}  // namespace

Status setup_app(AppHandle& app, const SetupInputs& inputs) {
  if (auto menu = app.create_tray_menu(kTrayMenu); !menu) return menu;
  app.keep_quit_item(kQuitItemId);

  // The handlers capture app by reference, so app must stay alive for as long as the tray can call
  // them.
  TrayIconSetup tray{tray_image(inputs), kTrayTooltip,
                     [&app](std::string_view id) { on_tray_menu_event(app, id); },
                     [&app](const TrayIconEvent& event) { on_tray_icon_event(app, event); }};
  if (auto icon = app.create_tray_icon(std::move(tray)); !icon) return icon;

  // This is checked only after the tray exists, so a missing window ends the process with the tray
  // already built.
  if (!app.has_main_window()) stop_with_internal_error("main window must exist");
  // Closing the window keeps the app running in the tray.
  app.on_main_window_close([&app] {
    (void)app.hide_main_window();
    return false;
  });

  // Errors from show and focus are dropped; setup carries on either way.
  if (!started_hidden(app.arguments())) {
    (void)app.show_main_window();
    (void)app.focus_main_window();
  }

  // An empty function skips the enforcer; there is no default.
  if (inputs.start_enforcer) inputs.start_enforcer(app);

  // Decoded only here, after the enforcer has been started.
  auto window_icon = image::decode_png(inputs.built_in_window_png);
  if (!window_icon) stop_with_internal_error("128x128 icon muss ladbar sein");
  (void)app.set_main_window_icon(*window_icon);
  return {};
}

void bring_main_window_to_front(AppHandle& app) {
  // Without the window none of the three requests is made, so a tray action then records nothing.
  if (!app.has_main_window()) return;
  (void)app.show_main_window();
  (void)app.unminimize_main_window();
  (void)app.focus_main_window();
}

void on_tray_menu_event(AppHandle& app, std::string_view item_id) {
  if (item_id == kOpenItemId) {
    bring_main_window_to_front(app);
  } else if (item_id == kQuitItemId) {
    app.exit(0);
  }
}

void on_tray_icon_event(AppHandle& app, const TrayIconEvent& event) {
  if (event.kind == TrayIconEvent::Kind::Click && event.button == TrayIconEvent::Button::Left &&
      event.state == TrayIconEvent::State::Up) {
    bring_main_window_to_front(app);
  }
}

std::optional<std::string> find_callback_url(std::span<const std::string> arguments) {
  for (const auto& argument : arguments) {
    // A byte-exact, case-sensitive prefix test, and the first match wins, so later callback URLs
    // are ignored.
    if (argument.starts_with(kCallbackScheme)) return argument;
  }
  return std::nullopt;
}

void on_second_instance(AppHandle& app, std::span<const std::string> arguments, std::string_view) {
  bring_main_window_to_front(app);
  if (auto url = find_callback_url(arguments)) app.emit(kOAuthCallbackEvent, json::to_string(*url));
}

}  // namespace vantoro::desktop
