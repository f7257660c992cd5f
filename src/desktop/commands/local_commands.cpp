/*
 * Answers the commands that work on local state rather than only relaying: the autostart setting,
 * the UI log, the installed-app scan with its icons, and the deep link the app was started with.
 * Setting autostart sends a request to the service. The other commands read the registry, the
 * scanner, the icon renderer or the process's own arguments.
 */
#include "desktop/commands/local_commands.h"

#include "desktop/core/registry_string.h"
#include "desktop/core/ui_log.h"
#include "desktop/setup/setup_app.h"
#include "shared/records/ipc_command.h"

namespace vantoro::desktop::commands {
namespace {

constexpr std::string_view kNull = "null";

}  // namespace

// Reads the flag from the registry directly, without the service, and answers JSON true or false.
CommandResult get_autostart_enabled(NoArgs, CommandContext& context) {
  return std::string(read_autostart_enabled(context.local.registry) ? "true" : "false");
}

CommandResult set_autostart_enabled(SetAutostartEnabledArgs args, CommandContext& context) {
  // Sent whatever the wait found: the exchange's own error then says what is wrong.
  (void)launcher::wait_for_service_pipe(context.local.launcher);
  auto set = send_expect_success(context.pipe, records::command::SetAutostart{args.enabled});
  // Every failure carries kServiceUnreachablePrefix in front of the exchange's own message.
  if (!set) return make_error(std::string(kServiceUnreachablePrefix) + set.message());
  return std::string(kNull);
}

CommandResult write_ui_log(WriteUiLogArgs args, CommandContext& context) {
  // The line is stamped using the pipe's clock, and a failed append becomes the command's error.
  if (auto written = append_ui_log(context.pipe.clock, args.message); !written) return written.error();
  return std::string(kNull);
}

CommandResult get_installed_apps(NoArgs, CommandContext& context) {
  context.console.print("[UI] Scanne installierte Apps im Benutzerkontext...");
  const apps::AppScanReport report = context.local.scan_apps();
  // An empty scan is still answered with an empty list; the error goes out only when a reporter is
  // set.
  if (report.offered == 0 && context.local.report_error) context.local.report_error(kEmptyScanMessage);
  return json::to_string(report.apps);
}

CommandResult get_app_icons(GetAppIconsArgs args, CommandContext& context) {
  IconMap icons;
  // Fills ICONS from the page's sources with the render function and answers the map as JSON.
  icon_data_urls(context.local.render_icon, std::move(args.sources), icons);
  return json::to_string(icons);
}

CommandResult get_initial_deep_link(NoArgs, CommandContext& context) {
  // Searches the process's own command line. Without a callback URL the answer is null, not an
  // error.
  const auto url = find_callback_url(context.app.arguments());
  return url ? json::to_string(*url) : std::string(kNull);
}

}  // namespace vantoro::desktop::commands
