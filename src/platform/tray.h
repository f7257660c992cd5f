#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/result.h"

// The app's icon in the notification area with its menu (Shell_NotifyIcon and a popup menu).
//
// On this machine: a StatusNotifierItem through libayatana-appindicator3 (library vantoro_platform_gui, only
// the desktop app links it), its menu exported over D-Bus (com.canonical.dbusmenu). The indicator has no
// tooltip and no left click: the title stands in for the tooltip, and its secondary activation (a middle
// click in most panels, the method SecondaryActivate) for the left click.
namespace vantoro::platform {

struct TrayMenuEntry {
  std::string id;
  std::string text;
  bool enabled = true;
};

struct TraySetup {
  std::string id;     // the app's name for its icon
  std::string png;    // the picture, PNG bytes
  std::string title;  // the tooltip
  std::vector<TrayMenuEntry> menu;
  std::function<void(std::string_view item_id)> on_menu;  // a menu entry was chosen
  std::function<void()> on_activate;                      // the icon was clicked
};

class Tray {
 public:
  virtual ~Tray() = default;
  // Changes the text and state of the menu entry ID; an unknown id is an error.
  virtual Status set_menu_entry(std::string_view id, std::string_view text, bool enabled) = 0;
};

// Shows the icon. Call on the main loop's thread; the handlers run there too.
Result<std::unique_ptr<Tray>> create_tray(TraySetup setup);

}  // namespace vantoro::platform
