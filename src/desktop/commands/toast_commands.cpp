/*
 * Turns an upcoming lesson into a system toast and decides what each activation of it does, and
 * reports whether the system lets the app's toasts show. notify_upcoming_teacher_session copies
 * the prepared toast's text into a platform notification whose callback captures the app handle
 * and the occurrence key; the app calls that callback later with the chosen action, which
 * on_toast_activated turns into an event or a window raise. get_notification_block reads the
 * platform setting and maps it through notification_block to a JSON string or "null".
 */
#include "desktop/commands/toast_commands.h"

#include "desktop/toasts/upcoming_toast.h"

namespace vantoro::desktop::commands {

CommandResult notify_upcoming_teacher_session(UpcomingSessionArgs args, CommandContext& context) {
  const toasts::UpcomingToast toast = toasts::upcoming_session_toast(args.class_name, args.starts_at_label);
  platform::Notification notification;
  notification.title = toast.title;
  notification.body = toast.body;
  notification.long_duration = toast.long_duration;
  notification.silent = toast.silent;
  // Only this one action is added, so a toast activation carries either this button's argument or
  // whatever the platform sends for a plain click.
  notification.actions.push_back({toast.button_argument, toast.button_label});
  // The app outlives every toast it shows: activations come only while its main loop runs.
  notification.on_activated = [&app = context.app, key = std::move(args.occurrence_key)](
                                  std::string_view action) { on_toast_activated(app, key, action); };
  // A failure becomes an error made of kToastFailedPrefix followed by the platform's own message,
  // so the page sees the platform's reason unchanged.
  if (auto shown = context.app.show_toast(std::move(notification)); !shown.ok())
    return make_error(std::string(kToastFailedPrefix) + shown.message());
  // The page receives the JSON text "null" as the resolved value; no toast id is returned.
  return std::string("null");
}

void on_toast_activated(AppHandle& app, std::string_view key, std::optional<std::string_view> argument) {
  // A nullopt never equals the skip argument, and the match is exact, so "Skip", "skip " or an
  // unread argument all fall through to the window path.
  if (argument == toasts::kSkipArgument) {
    // The key is sent as a JSON string, so quotes in it arrive escaped, e.g. r2@"x" becomes
    // "r2@\"x\"".
    app.emit(toasts::kSkippedEvent, json::to_string(std::string(key)));
    return;
  }
  // Without window "main" nothing is tried; otherwise the three results are discarded, so an
  // activation can never fail, and the order is always show, unminimize, focus.
  if (!app.has_main_window()) return;
  (void)app.show_main_window();
  (void)app.unminimize_main_window();
  (void)app.focus_main_window();
}

// The default branch maps every value not listed, including ones added later, to "app" rather than
// treating it as enabled.
std::optional<std::string_view> notification_block(platform::NotificationSetting setting) {
  switch (setting) {
    case platform::NotificationSetting::Enabled:
      return std::nullopt;
    case platform::NotificationSetting::DisabledForUser:
      return "user";
    case platform::NotificationSetting::DisabledByGroupPolicy:
      return "policy";
    default:
      return "app";
  }
}

CommandResult get_notification_block(NoArgs, CommandContext&) {
  auto setting = platform::notification_setting();
  // The reading error passes through unchanged, e.g. a JSON parse error or an OS error.
  if (!setting.ok()) return setting.error();
  const auto block = notification_block(*setting);
  // DisabledForUser gives "user", sent as the JSON text "\"user\""; Enabled gives "null".
  return block ? json::to_string(std::string(*block)) : std::string("null");
}

}  // namespace vantoro::desktop::commands
