/*
 * Reads the notification setting from notifications.json under the system root and maps it to a
 * NotificationSetting, and notifications_enabled reduces that to yes or no. A missing file counts
 * as Enabled. A numeric "setting" field takes precedence over a boolean "enabled" field, and an
 * object with neither also counts as Enabled.
 */
#include "platform/files.h"
#include "platform/notifications.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "shared/json/json.h"

namespace vantoro::platform {

Result<NotificationSetting> notification_setting() {
  auto text = read_file(windows_path_of(system_root() + "/shell/notifications.json"));
  if (!text.ok()) {
    // Only not-found errors (ENOENT or ENOTDIR) fall back to the default; any other read failure
    // is passed to the caller.
    if (is_not_found(text.error())) return NotificationSetting::Enabled;
    return text.error();
  }
  auto setting = json::parse(*text);
  if (!setting.ok()) return setting.error();
  if (setting->as_object() == nullptr) return make_error("Die Benachrichtigungseinstellung ist kein Objekt");
  if (const json::Value* raw = setting->find("setting")) {
    std::uint32_t value = 0;
    std::string error;
    if (!json::Codec<std::uint32_t>::from_value(*raw, value, error)) return make_error(error);
    return static_cast<NotificationSetting>(value);
  }
  const json::Value* enabled = setting->find("enabled");
  if (enabled == nullptr) return NotificationSetting::Enabled;
  if (enabled->as_bool() == nullptr) return make_error("Die Benachrichtigungseinstellung ist unlesbar");
  return *enabled->as_bool() ? NotificationSetting::Enabled : NotificationSetting::DisabledForApplication;
}

bool notifications_enabled() {
  const Result<NotificationSetting> setting = notification_setting();
  // A read or parse error counts as disabled here, not as the Enabled default.
  return setting.ok() && *setting == NotificationSetting::Enabled;
}

}  // namespace vantoro::platform
