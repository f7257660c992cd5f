#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/commands/app_handle.h"
#include "desktop/context/app_context.h"
#include "desktop/shell/web_view.h"
#include "platform/tray.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;

namespace vantoro::desktop {

// The running application over GTK: window "main" with its web view, the tray, events to the page and the
// process's end. Every call may come from any thread; the work is done on the main loop.
class ShellApp final : public AppHandle {
 public:
  ShellApp(GtkApplication* application, const AppContext& context, std::vector<std::string> arguments);
  ~ShellApp() override;

  // Creates window "main" (hidden) with its web view and starts loading the front end. On the main loop.
  void create_main_window(WebViewSetup setup);
  WebView* web_view() { return web_view_.get(); }
  Status set_main_window_always_on_top(bool on_top);
  // The exit code the application asked for (0 unless exit said otherwise).
  int exit_code() const { return exit_code_.load(); }

  void emit(std::string_view event, std::string_view payload_json) override;
  bool has_main_window() override;
  Status show_main_window() override;
  Status unminimize_main_window() override;
  Status focus_main_window() override;
  Status hide_main_window() override;
  Status set_main_window_icon(const RgbaImage& image) override;
  void on_main_window_close(std::function<bool()> handler) override;
  Status create_tray_menu(std::span<const TrayMenuItem> items) override;
  Status create_tray_icon(TrayIconSetup icon) override;
  void keep_quit_item(std::string_view id) override;
  void set_quit_label(std::string_view label) override;
  void set_quit_enabled(bool enabled) override;
  void exit(int exit_code) override;
  std::vector<std::string> arguments() override { return arguments_; }
  Result<std::string> data_folder() override;
  Status notify(std::string_view title, std::string_view body) override;
  Status show_toast(platform::Notification toast) override;

 private:
  Status on_window(const std::function<void(GtkWindow*)>& request);
  static int on_delete(void* widget, void* event, void* self);
  // Changes the kept quit item in the menu and in the shown tray. On the main loop.
  void change_quit_item(const std::function<void(platform::TrayMenuEntry&)>& change);

  GtkApplication* application_;
  const AppContext& context_;
  const std::vector<std::string> arguments_;
  std::atomic<int> exit_code_{0};
  GtkWindow* window_ = nullptr;
  std::unique_ptr<WebView> web_view_;
  std::function<bool()> close_handler_;
  std::vector<platform::TrayMenuEntry> menu_;
  std::unique_ptr<platform::Tray> tray_;
  std::string quit_item_;
};

}  // namespace vantoro::desktop
