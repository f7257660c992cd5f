/*
 * Implements the application handle over GTK: the main window with its web view, the tray and its
 * menu, events to the page, notifications and the process's exit code. Each call that returns a
 * result runs its work through run_on_main_loop and waits for it; emit, the quit label and enabled
 * setters, and exit only post to the loop and return at once. Window requests go through
 * on_window, which returns an error while no window exists. The menu is kept in menu_:
 * create_tray_icon builds the tray from menu_ as it stands then, and change_quit_item later edits
 * the quit entry both there and in the shown tray.
 */
#include "desktop/shell/shell_app.h"

#include <gtk/gtk.h>

#include "desktop/shell/main_loop.h"
#include "platform/known_folders.h"
#include "platform/notifications.h"
#include "shared/image/png_image.h"

namespace vantoro::desktop {
namespace {

constexpr std::string_view kTrayId = "vantoro";

// The error that on_window returns when create_main_window has not run yet.
Error no_window() { return make_error("Fenster main fehlt"); }

// Wraps tightly packed 8-bit RGBA pixels, so a row is width*4 bytes: a 128x128 icon has 512-byte
// rows and 65536 bytes in all. The pixbuf keeps its own reference to the bytes, so ours is dropped
// at once. The caller owns the result and unrefs it; a null result leaves the icon unset.
GdkPixbuf* pixbuf_of(std::uint32_t width, std::uint32_t height, std::string_view rgba) {
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                                static_cast<int>(height), static_cast<int>(width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

ShellApp::ShellApp(GtkApplication* application, const AppContext& context, std::vector<std::string> arguments)
    : application_(application), context_(context), arguments_(std::move(arguments)) {}

ShellApp::~ShellApp() = default;

void ShellApp::create_main_window(WebViewSetup setup) {
  const WindowConfig& config = context_.main_window;
  window_ = GTK_WINDOW(gtk_application_window_new(application_));
  gtk_window_set_title(window_, std::string(config.title).c_str());
  gtk_window_set_default_size(window_, config.size.width, config.size.height);
  GdkGeometry limits{};
  limits.min_width = config.min_size.width;
  limits.min_height = config.min_size.height;
  // Only the minimum size is set, so the flag limits GTK to those two fields of limits.
  gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_decorated(window_, config.decorated);
  const RgbaView& icon = context_.icons->default_window_icon;
  if (GdkPixbuf* pixbuf = pixbuf_of(icon.width, icon.height, icon.pixels)) {
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
  }
  // Connected before the window can be closed, so a close always asks close_handler_ through
  // on_delete.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  web_view_ = std::make_unique<WebView>(std::move(setup));
  gtk_container_add(GTK_CONTAINER(window_), web_view_->widget());
  gtk_widget_show(web_view_->widget());
  web_view_->load();
}

// A set handler that returns false keeps the window open. With no handler, or one that returns
// true, GTK's default close goes ahead.
int ShellApp::on_delete(void*, void*, void* self) {
  auto* app = static_cast<ShellApp*>(self);
  // TRUE keeps the window: the handler decided it does not close.
  return app->close_handler_ && !app->close_handler_() ? TRUE : FALSE;
}

Status ShellApp::on_window(const std::function<void(GtkWindow*)>& request) {
  // The request is captured by reference, which works only because run_on_main_loop waits for the
  // lambda to finish.
  return run_on_main_loop<Status>([this, &request]() -> Status {
    if (window_ == nullptr) return no_window();
    request(window_);
    return {};
  });
}

void ShellApp::emit(std::string_view event, std::string_view payload_json) {
  // The views are copied into owned strings because the post returns before the lambda runs. An
  // event sent before the web view exists is dropped.
  post_to_main_loop([this, event = std::string(event), payload = std::string(payload_json)] {
    if (web_view_) web_view_->deliver_event(event, payload);
  });
}

bool ShellApp::has_main_window() {
  return run_on_main_loop<bool>([this] { return window_ != nullptr; });
}

Status ShellApp::show_main_window() {
  return on_window([](GtkWindow* window) { gtk_widget_show(GTK_WIDGET(window)); });
}

Status ShellApp::unminimize_main_window() { return on_window(gtk_window_deiconify); }

Status ShellApp::focus_main_window() {
  return on_window([](GtkWindow* window) { gtk_window_present(window); });
}

Status ShellApp::hide_main_window() {
  return on_window([](GtkWindow* window) { gtk_widget_hide(GTK_WIDGET(window)); });
}

Status ShellApp::set_main_window_always_on_top(bool on_top) {
  return on_window([on_top](GtkWindow* window) { gtk_window_set_keep_above(window, on_top); });
}

Status ShellApp::set_main_window_icon(const RgbaImage& image) {
  return on_window([&image](GtkWindow* window) {
    if (GdkPixbuf* pixbuf = pixbuf_of(image.width, image.height, image.pixels)) {
      gtk_window_set_icon(window, pixbuf);
      g_object_unref(pixbuf);
    }
  });
}

void ShellApp::on_main_window_close(std::function<bool()> handler) {
  // The caller's handler is captured by reference and moved on the loop, which works only because
  // the call waits.
  run_on_main_loop<bool>([this, &handler] {
    close_handler_ = std::move(handler);
    return true;
  });
}

Status ShellApp::create_tray_menu(std::span<const TrayMenuItem> items) {
  // The span's items are copied into owned entries while the caller's storage is still alive. The
  // menu is replaced, but a tray that already exists is not rebuilt.
  return run_on_main_loop<Status>([this, items]() -> Status {
    menu_.clear();
    for (const TrayMenuItem& item : items)
      menu_.push_back({std::string(item.id), std::string(item.text), item.enabled});
    return {};
  });
}

Status ShellApp::create_tray_icon(TrayIconSetup icon) {
  return run_on_main_loop<Status>([this, &icon]() -> Status {
    auto png = image::encode_png(icon.image);
    if (!png.ok()) return png.error();
    platform::TraySetup setup{std::string(kTrayId),
                              std::move(*png),
                              std::string(icon.tooltip),
                              menu_,
                              [on_menu = icon.on_menu](std::string_view id) {
                                if (on_menu) on_menu(id);
                              },
                              [on_icon = icon.on_icon] {
                                // The indicator's activation stands for the release of the left button.
                                if (on_icon) on_icon(TrayIconEvent{});
                              }};
    auto tray = platform::create_tray(std::move(setup));
    if (!tray.ok()) return tray.error();
    // A second call replaces the earlier tray.
    tray_ = std::move(*tray);
    return {};
  });
}

void ShellApp::keep_quit_item(std::string_view id) {
  run_on_main_loop<bool>([this, id = std::string(id)] {
    // change_quit_item matches entries against this id.
    quit_item_ = id;
    return true;
  });
}

void ShellApp::set_quit_label(std::string_view label) {
  post_to_main_loop([this, label = std::string(label)] {
    change_quit_item([&label](platform::TrayMenuEntry& entry) { entry.text = label; });
  });
}

void ShellApp::set_quit_enabled(bool enabled) {
  post_to_main_loop([this, enabled] {
    change_quit_item([enabled](platform::TrayMenuEntry& entry) { entry.enabled = enabled; });
  });
}

void ShellApp::change_quit_item(const std::function<void(platform::TrayMenuEntry&)>& change) {
  for (platform::TrayMenuEntry& entry : menu_)
    if (entry.id == quit_item_) {
      change(entry);
      // The result of set_menu_entry is ignored, but menu_ already holds the change.
      if (tray_) (void)tray_->set_menu_entry(entry.id, entry.text, entry.enabled);
    }
}

void ShellApp::exit(int exit_code) {
  // Stored before the quit is posted, so exit_code() reads the value once the main loop has ended.
  exit_code_.store(exit_code);
  post_to_main_loop([this] { g_application_quit(G_APPLICATION(application_)); });
}

Result<std::string> ShellApp::data_folder() {
  auto roaming = platform::known_folder_path(platform::KnownFolder::RoamingAppData);
  if (!roaming.ok()) return roaming.error();
  return *roaming + "\\" + std::string(context_.identifier);
}

Status ShellApp::notify(std::string_view title, std::string_view body) {
  // When notifications are off, notify reports an error, while show_toast below reports success.
  if (!platform::notifications_enabled()) return make_error("Benachrichtigungen sind ausgeschaltet");
  return run_on_main_loop<Status>([this, title = std::string(title), body = std::string(body)] {
    platform::Notification notification;
    notification.title = title;
    notification.body = body;
    return platform::show_notification(context_.product_name, std::move(notification));
  });
}

Status ShellApp::show_toast(platform::Notification toast) {
  // Switched off: the system takes the toast and shows it nowhere.
  if (!platform::notifications_enabled()) return {};
  return run_on_main_loop<Status>(
      [this, &toast] { return platform::show_notification(context_.product_name, std::move(toast)); });
}

}  // namespace vantoro::desktop
