#include "platform/notifications.h"

#include <libnotify/notify.h>

#include <memory>
#include <string>
#include <string_view>

namespace vantoro::platform {
namespace {

// What an action button's callback needs; lives as long as the notification.
struct Shown {
  std::function<void(std::string_view)> on_activated;
};

void on_action(NotifyNotification*, char* action, gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  if (shown->on_activated) shown->on_activated(action != nullptr ? action : "");
}

void on_closed(NotifyNotification* notification, gpointer) { g_object_unref(notification); }

void forget(gpointer data) { delete static_cast<Shown*>(data); }

// Whether the notification service reads the body as markup, where "&" and "<" would not show as written.
bool server_reads_markup() {
  GList* capabilities = notify_get_server_caps();
  bool markup = false;
  for (GList* entry = capabilities; entry != nullptr; entry = entry->next)
    markup = markup || std::string_view(static_cast<const char*>(entry->data)) == "body-markup";
  g_list_free_full(capabilities, g_free);
  return markup;
}

std::string body_text(const std::string& body) {
  if (!server_reads_markup()) return body;
  gchar* escaped = g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size()));
  std::string out(escaped);
  g_free(escaped);
  return out;
}

}  // namespace

Status show_notification(std::string_view app_name, Notification notification) {
  if (!notify_is_initted() && !notify_init(std::string(app_name).c_str()))
    return make_error("Der Benachrichtigungsdienst ist nicht erreichbar");
  NotifyNotification* shown =
      notify_notification_new(notification.title.c_str(), body_text(notification.body).c_str(), nullptr);
  if (notification.long_duration)
    notify_notification_set_timeout(
        shown, static_cast<gint>(std::chrono::milliseconds(kLongNotificationDuration).count()));
  if (notification.silent) notify_notification_set_hint(shown, "suppress-sound", g_variant_new_boolean(TRUE));
  // One owner of the callback for all buttons; freed with the notification's last action.
  auto* state = new Shown{std::move(notification.on_activated)};
  g_object_set_data_full(G_OBJECT(shown), "vantoro-actions", state, forget);
  if (state->on_activated)
    notify_notification_add_action(shown, std::string(kDefaultNotificationAction).c_str(), "Öffnen",
                                   on_action, state, nullptr);
  for (const NotificationAction& action : notification.actions)
    notify_notification_add_action(shown, action.id.c_str(), action.label.c_str(), on_action, state, nullptr);
  // Kept until the server closes it, so its buttons can still answer.
  g_signal_connect(shown, "closed", G_CALLBACK(on_closed), nullptr);
  GError* error = nullptr;
  if (notify_notification_show(shown, &error)) return {};
  std::string message = error != nullptr ? error->message : "unbekannter Fehler";
  g_clear_error(&error);
  g_object_unref(shown);
  return make_error("Die Benachrichtigung kann nicht gezeigt werden: " + message);
}

}  // namespace vantoro::platform
