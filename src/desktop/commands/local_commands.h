#pragma once

#include <string>
#include <vector>

#include "desktop/commands/arguments.h"
#include "desktop/commands/registry.h"

// The commands that work in the app's own process: autostart, the UI log, the installed apps and their icons,
// and the sign-in callback that started the app. Only set_autostart_enabled talks to the service.
namespace vantoro::desktop::commands {

struct SetAutostartEnabledArgs {
  bool enabled = false;
};
struct WriteUiLogArgs {
  std::string message;
};
struct GetAppIconsArgs {
  std::vector<std::string> sources;
};

template <>
struct Arguments<SetAutostartEnabledArgs> {
  static constexpr auto keys = std::tuple{json::field("enabled", &SetAutostartEnabledArgs::enabled)};
};
template <>
struct Arguments<WriteUiLogArgs> {
  static constexpr auto keys = std::tuple{json::field("message", &WriteUiLogArgs::message)};
};
template <>
struct Arguments<GetAppIconsArgs> {
  static constexpr auto keys = std::tuple{json::field("sources", &GetAppIconsArgs::sources)};
};

inline constexpr std::string_view kServiceUnreachablePrefix = "Der Hintergrunddienst ist nicht erreichbar: ";
inline constexpr std::string_view kEmptyScanMessage = "App-Scan hat keine einzige App gefunden";

// Whether the Run value "Vantoro" exists, as true or false.
CommandResult get_autostart_enabled(NoArgs, CommandContext& context);
// Waits for the service (starting it when needed), then asks it to switch its start type and the Run value.
CommandResult set_autostart_enabled(SetAutostartEnabledArgs args, CommandContext& context);
CommandResult write_ui_log(WriteUiLogArgs args, CommandContext& context);
// The scan in this process (the signed-in user's registry and folders), its report on standard error.
CommandResult get_installed_apps(NoArgs, CommandContext& context);
CommandResult get_app_icons(GetAppIconsArgs args, CommandContext& context);
// The callback URL among the app's own arguments, or null.
CommandResult get_initial_deep_link(NoArgs, CommandContext& context);

}  // namespace vantoro::desktop::commands
