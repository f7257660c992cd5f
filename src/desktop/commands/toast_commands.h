#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "desktop/commands/arguments.h"
#include "desktop/commands/registry.h"
#include "platform/notifications.h"

// The toast that announces a planned lesson, what its activation does, and whether the system shows the app's
// toasts at all. Both commands run inline on the main loop.
namespace vantoro::desktop::commands {

inline constexpr std::string_view kToastFailedPrefix = "Windows-Notification fehlgeschlagen: ";

struct UpcomingSessionArgs {
  std::string occurrence_key;
  std::string class_name;
  std::string starts_at_label;
};

template <>
struct Arguments<UpcomingSessionArgs> {
  static constexpr auto keys =
      std::tuple{json::field("occurrenceKey", &UpcomingSessionArgs::occurrence_key),
                 json::field("className", &UpcomingSessionArgs::class_name),
                 json::field("startsAtLabel", &UpcomingSessionArgs::starts_at_label)};
};

// Shows the toast; its activation is handled by on_toast_activated with the occurrence key.
CommandResult notify_upcoming_teacher_session(UpcomingSessionArgs args, CommandContext& context);

// "skip" reports the occurrence KEY to the page and leaves the window alone; anything else (a click on the
// toast, an argument that could not be read) shows, restores and focuses window "main". Never fails.
void on_toast_activated(AppHandle& app, std::string_view key, std::optional<std::string_view> argument);

// null while the app's toasts show, else why not: "app", "user" or "policy".
CommandResult get_notification_block(NoArgs, CommandContext& context);

// The answer of get_notification_block for SETTING: nothing for Enabled, "user", "policy", and "app" for
// every other value, also those the system may add later.
std::optional<std::string_view> notification_block(platform::NotificationSetting setting);

}  // namespace vantoro::desktop::commands
