/*
 * Declares the AppHandle used when there is no window. Every call that needs a window or tray
 * fails with the same error. The callback and label setters drop what they are given, and
 * arguments come from the vector passed in.
 */
#pragma once

#include <string>
#include <vector>

#include "desktop/commands/app_handle.h"
#include "desktop/core/console.h"

namespace vantoro::desktop {

// The application without a window or tray: events and notifications become lines on standard error, window
// and tray calls fail, and there is no data folder.
class HeadlessApp final : public AppHandle {
 public:
  // The console is held by reference, so it must outlive the app; the arguments are taken by value
  // and moved in.
  HeadlessApp(Console& console, std::vector<std::string> arguments)
      : console_(console), arguments_(std::move(arguments)) {}

  void emit(std::string_view event, std::string_view payload_json) override;
  bool has_main_window() override { return false; }
  Status show_main_window() override { return no_window(); }
  Status unminimize_main_window() override { return no_window(); }
  Status focus_main_window() override { return no_window(); }
  Status hide_main_window() override { return no_window(); }
  Status set_main_window_icon(const RgbaImage&) override { return no_window(); }
  // The close handler is discarded, so it is never called.
  void on_main_window_close(std::function<bool()>) override {}
  Status create_tray_menu(std::span<const TrayMenuItem>) override { return no_window(); }
  Status create_tray_icon(TrayIconSetup) override { return no_window(); }
  void keep_quit_item(std::string_view) override {}
  void set_quit_label(std::string_view) override {}
  void exit(int exit_code) override;
  // Returns a fresh copy of the same list on each call.
  std::vector<std::string> arguments() override { return arguments_; }
  Result<std::string> data_folder() override;
  Status notify(std::string_view title, std::string_view body) override;
  Status show_toast(platform::Notification toast) override;

 private:
  static Status no_window();
  Console& console_;
  std::vector<std::string> arguments_;
};

}  // namespace vantoro::desktop
