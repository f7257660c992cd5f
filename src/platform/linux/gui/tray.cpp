#include "platform/tray.h"

#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>
#include <map>
#include <string>

namespace vantoro::platform {
namespace {

// The indicator takes its picture from a file: the PNG goes into a private folder of its own, removed with
// the icon. Named by its full path, not through an icon theme folder: the indicator's fallback icon reads
// past the end of the theme's search path when one is added.
class IconFolder {
 public:
  Status write(std::string_view id, std::string_view png) {
    GError* error = nullptr;
    char* made = g_dir_make_tmp("vantoro-tray-XXXXXX", &error);
    if (made == nullptr) return failed(error);
    folder_ = made;
    g_free(made);
    file_ = folder_ + "/" + std::string(id) + ".png";
    if (!g_file_set_contents(file_.c_str(), png.data(), static_cast<gssize>(png.size()), &error))
      return failed(error);
    return {};
  }
  ~IconFolder() {
    if (!file_.empty()) g_remove(file_.c_str());
    if (!folder_.empty()) g_rmdir(folder_.c_str());
  }
  const std::string& file() const { return file_; }

 private:
  static Error failed(GError* error) {
    std::string message = error != nullptr ? error->message : "unbekannter Fehler";
    g_clear_error(&error);
    return make_error("Das Tray-Symbol kann nicht abgelegt werden: " + message);
  }
  std::string folder_;
  std::string file_;
};

class IndicatorTray final : public Tray {
 public:
  explicit IndicatorTray(TraySetup setup) : setup_(std::move(setup)) {}
  ~IndicatorTray() override {
    if (indicator_ != nullptr) g_object_unref(indicator_);
  }

  Status show() {
    if (auto written = icons_.write(setup_.id, setup_.png); !written.ok()) return written;
    indicator_ = app_indicator_new(setup_.id.c_str(), icons_.file().c_str(),
                                   APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (indicator_ == nullptr) return make_error("Das Tray-Symbol kann nicht erstellt werden");
    app_indicator_set_title(indicator_, setup_.title.c_str());
    GtkWidget* menu = gtk_menu_new();
    for (const TrayMenuEntry& entry : setup_.menu) {
      GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
      gtk_widget_set_sensitive(item, entry.enabled);
      g_object_set_data_full(G_OBJECT(item), "vantoro-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(on_item), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
      items_[entry.id] = item;
    }
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    // The indicator hands its secondary activation to a visible menu entry as a mnemonic activation, which
    // a choice from the menu never is: the first entry takes it and reports it as the click.
    if (!setup_.menu.empty()) {
      GtkWidget* first = items_.at(setup_.menu.front().id);
      g_signal_connect(first, "mnemonic-activate", G_CALLBACK(on_click), this);
      app_indicator_set_secondary_activate_target(indicator_, first);
    }
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

  Status set_menu_entry(std::string_view id, std::string_view text, bool enabled) override {
    const auto found = items_.find(std::string(id));
    if (found == items_.end()) return make_error("Kein Menüeintrag " + std::string(id));
    gtk_menu_item_set_label(GTK_MENU_ITEM(found->second), std::string(text).c_str());
    gtk_widget_set_sensitive(found->second, enabled);
    return {};
  }

 private:
  static void on_item(GtkMenuItem* item, gpointer self) {
    auto* tray = static_cast<IndicatorTray*>(self);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "vantoro-id"));
    if (tray->setup_.on_menu && id != nullptr) tray->setup_.on_menu(id);
  }
  static gboolean on_click(GtkWidget*, gboolean, gpointer self) {
    auto* tray = static_cast<IndicatorTray*>(self);
    if (tray->setup_.on_activate) tray->setup_.on_activate();
    return TRUE;
  }

  TraySetup setup_;
  IconFolder icons_;
  AppIndicator* indicator_ = nullptr;
  std::map<std::string, GtkWidget*, std::less<>> items_;
};

}  // namespace

Result<std::unique_ptr<Tray>> create_tray(TraySetup setup) {
  auto tray = std::make_unique<IndicatorTray>(std::move(setup));
  if (auto shown = tray->show(); !shown.ok()) return shown.error();
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace vantoro::platform
