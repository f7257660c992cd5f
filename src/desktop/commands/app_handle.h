#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/notifications.h"
#include "shared/image/png_image.h"
#include "shared/result.h"

namespace vantoro::desktop {

using image::RgbaImage;

// One entry of the tray's menu.
struct TrayMenuItem {
  std::string_view id;
  std::string_view text;
  bool enabled = true;
};

// What the tray icon reports. The tray host of this machine reports an activation, not single mouse events:
// it stands for the release of the left button.
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class State { Down, Up };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  State state = State::Up;
};

// The tray icon with its menu (created before by create_tray_menu) and its handlers, called on the event
// loop.
struct TrayIconSetup {
  RgbaImage image;
  std::string_view tooltip;
  std::function<void(std::string_view item_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon;
};

// What the logic may ask of the running application. The shell implements it on its main thread; tests
// hand in a recording fake. Calls may come from any thread.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends EVENT with PAYLOAD (JSON text) to every listener of the application.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;

  // Window "main". Without the window every request fails.
  virtual bool has_main_window() = 0;
  virtual Status show_main_window() = 0;
  virtual Status unminimize_main_window() = 0;
  virtual Status focus_main_window() = 0;
  virtual Status hide_main_window() = 0;
  virtual Status set_main_window_icon(const RgbaImage& image) = 0;
  // HANDLER runs when the user asks to close window "main"; it answers whether the window may close.
  virtual void on_main_window_close(std::function<bool()> handler) = 0;

  // The tray: its menu first, then the icon that shows it.
  virtual Status create_tray_menu(std::span<const TrayMenuItem> items) = 0;
  virtual Status create_tray_icon(TrayIconSetup icon) = 0;
  // Keeps the menu item ID at hand for set_quit_label and set_quit_enabled (the enforcer changes it during a
  // lesson).
  virtual void keep_quit_item(std::string_view id) = 0;
  // The label of the tray's quit item.
  virtual void set_quit_label(std::string_view label) = 0;
  // Whether the tray's quit item can be chosen (not during a lesson). A handle whose tray cannot disable
  // an item leaves it as it is.
  virtual void set_quit_enabled(bool /*enabled*/) {}

  // Ends the application with EXIT_CODE (its exit hook runs).
  virtual void exit(int exit_code) = 0;

  // The process's own command line, the program's path first.
  virtual std::vector<std::string> arguments() = 0;

  // The app's folder for its per-user data (%APPDATA%\app.vantoro), as a Windows path.
  virtual Result<std::string> data_folder() = 0;

  // A system notification under the app's identity.
  virtual Status notify(std::string_view title, std::string_view body) = 0;

  // A toast under the app's identity with its buttons; its on_activated runs on the main loop with the chosen
  // button's id (platform::kDefaultNotificationAction for a click on the toast). A toast that the user's
  // setting keeps from showing is no error.
  virtual Status show_toast(platform::Notification toast) = 0;
};

}  // namespace vantoro::desktop
