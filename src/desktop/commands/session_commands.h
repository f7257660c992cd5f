#pragma once

#include "desktop/commands/arguments.h"
#include "desktop/commands/registry.h"
#include "shared/records/ipc_command.h"

// The focus-session and website commands: each prints its line (all but get_session_status and
// defer_update), sends one request and hands on the service's answer. The service judges every value.
namespace vantoro::desktop::commands {

// The arguments are the request's fields under their camelCase keys.
struct StartAllowlistModeArgs : records::command::StartAllowlistMode {};
struct StartBlocklistModeArgs : records::command::StartBlocklistMode {};
struct StartWebsiteBlockingArgs : records::command::StartWebsiteBlocking {};
struct SetTelemetryContextArgs : records::command::SetTelemetryContext {};

template <>
struct Arguments<StartAllowlistModeArgs> {
  using T = StartAllowlistModeArgs;
  static constexpr auto keys =
      std::tuple{json::field("allowedApps", &T::allowed_apps), json::field("timerSeconds", &T::timer_seconds),
                 json::field("lockType", &T::lock_type)};
};
template <>
struct Arguments<StartBlocklistModeArgs> {
  using T = StartBlocklistModeArgs;
  static constexpr auto keys =
      std::tuple{json::field("blockedApps", &T::blocked_apps), json::field("timerSeconds", &T::timer_seconds),
                 json::field("lockType", &T::lock_type)};
};
template <>
struct Arguments<StartWebsiteBlockingArgs> {
  using T = StartWebsiteBlockingArgs;
  static constexpr auto keys = std::tuple{json::field("mode", &T::mode), json::field("domains", &T::domains)};
};
template <>
struct Arguments<SetTelemetryContextArgs> {
  using T = SetTelemetryContextArgs;
  static constexpr auto keys =
      std::tuple{json::field("deviceToken", &T::device_token), json::field("sessionId", &T::session_id),
                 json::field("supabaseUrl", &T::supabase_url), json::field("anonKey", &T::anon_key)};
};

CommandResult start_allowlist_mode(StartAllowlistModeArgs args, CommandContext& context);
CommandResult start_blocklist_mode(StartBlocklistModeArgs args, CommandContext& context);
CommandResult start_website_blocking(StartWebsiteBlockingArgs args, CommandContext& context);
CommandResult stop_website_blocking(NoArgs, CommandContext& context);
CommandResult end_session(NoArgs, CommandContext& context);
// The service's SessionStatus {active, timer_remaining, was_restarted}.
CommandResult get_session_status(NoArgs, CommandContext& context);
// Prints the session id only: the device token, the backend address and the key never reach a log line.
CommandResult set_telemetry_context(SetTelemetryContextArgs args, CommandContext& context);
CommandResult defer_update(NoArgs, CommandContext& context);

}  // namespace vantoro::desktop::commands
