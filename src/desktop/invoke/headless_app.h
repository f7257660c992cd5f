#pragma once

#include "desktop/commands/app_handle.h"
#include "desktop/core/console.h"

namespace vantoro::desktop {

// The application without a window or tray: events and notifications become lines on standard error, window
// calls do nothing, and there is no data folder.
class HeadlessApp final : public AppHandle {
 public:
  explicit HeadlessApp(Console& console) : console_(console) {}

  void emit(std::string_view event, std::string_view payload_json) override;
  Status show_main_window() override { return {}; }
  Status unminimize_main_window() override { return {}; }
  Status focus_main_window() override { return {}; }
  void set_quit_label(std::string_view) override {}
  Result<std::string> data_folder() override;
  Status notify(std::string_view title, std::string_view body) override;

 private:
  Console& console_;
};

}  // namespace vantoro::desktop
