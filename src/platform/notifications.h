#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/result.h"

// System notifications of the app (toasts under its application user model id).
//
// On this machine: the freedesktop notification service through libnotify (library vantoro_platform_gui,
// only the desktop app links it). Windows' notification setting of the app is the stand-in file
// <root>/shell/notifications.json: {"enabled": false} switches the app's notifications off, {"setting": N}
// sets the raw NotificationSetting value N (0 on, 1 off for the app, 2 off for the user, 3 off by group
// policy, 4 off by the manifest); no file means on.
namespace vantoro::platform {

// How long a "long" notification stays (Windows keeps a long toast 25 s).
inline constexpr std::chrono::seconds kLongNotificationDuration{25};
// The action reported when the notification itself, not one of its buttons, is clicked.
inline constexpr std::string_view kDefaultNotificationAction = "default";

struct NotificationAction {
  std::string id;
  std::string label;
};

struct Notification {
  std::string title;
  std::string body;
  bool long_duration = false;
  bool silent = false;  // no sound
  std::vector<NotificationAction> actions;
  // Called on the main loop with the action's id (kDefaultNotificationAction for the notification itself).
  std::function<void(std::string_view action)> on_activated;
};

// Windows' NotificationSetting of the app's toast notifier; values beyond these may come.
enum class NotificationSetting : std::uint32_t {
  Enabled = 0,
  DisabledForApplication = 1,
  DisabledForUser = 2,
  DisabledByGroupPolicy = 3,
  DisabledByManifest = 4,
};

// The app's notification setting, or the system's error when it cannot be read.
Result<NotificationSetting> notification_setting();

// Whether the user lets the app show notifications. A setting that cannot be read counts as off.
bool notifications_enabled();

// Shows NOTIFICATION under the name APP_NAME. Call on the main loop's thread. Where the notification service
// reads markup in the body, the body is escaped, so that it shows as given.
Status show_notification(std::string_view app_name, Notification notification);

}  // namespace vantoro::platform
