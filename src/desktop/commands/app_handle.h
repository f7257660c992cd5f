#pragma once

#include <string>
#include <string_view>

#include "shared/result.h"

namespace vantoro::desktop {

// What command bodies may ask of the running application. The shell implements it on its main thread; tests
// hand in a recording fake. Calls may come from any thread.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends EVENT with PAYLOAD (JSON text) to every listener of the application.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;

  // Window "main".
  virtual Status show_main_window() = 0;
  virtual Status unminimize_main_window() = 0;
  virtual Status focus_main_window() = 0;

  // The label of the tray's quit item.
  virtual void set_quit_label(std::string_view label) = 0;

  // The app's folder for its per-user data (%APPDATA%\app.vantoro), as a Windows path.
  virtual Result<std::string> data_folder() = 0;

  // A system notification under the app's identity.
  virtual Status notify(std::string_view title, std::string_view body) = 0;
};

}  // namespace vantoro::desktop
