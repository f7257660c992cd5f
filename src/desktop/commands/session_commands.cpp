/*
 * Forwards the focus-session and website commands to the service over the context's pipe. Each
 * command except get_session_status and defer_update first prints a console line. It then builds
 * one IPC request and passes it through the local send helper, which returns the service's success
 * text as the command's result. get_session_status instead asks for the session status and returns
 * it serialized as JSON. Requests that carry no fields are built once as function-local statics
 * and reused on later calls.
 */
#include "desktop/commands/session_commands.h"

#include "desktop/commands/relay.h"

namespace vantoro::desktop::commands {
namespace {

namespace command = records::command;

// Turns the service's reply into the command's result: send_expect_success does the round trip on
// the pipe, and success_text wraps what it returns.
CommandResult send(CommandContext& context, const records::IpcCommand& request) {
  return success_text(send_expect_success(context.pipe, request));
}

}  // namespace

CommandResult start_allowlist_mode(StartAllowlistModeArgs args, CommandContext& context) {
  context.console.print("[UI] Sende 'StartAllowlistMode' an Service...");
  return send(context, command::StartAllowlistMode(std::move(args)));
}

CommandResult start_blocklist_mode(StartBlocklistModeArgs args, CommandContext& context) {
  context.console.print("[UI] Sende 'StartBlocklistMode' an Service...");
  return send(context, command::StartBlocklistMode(std::move(args)));
}

CommandResult start_website_blocking(StartWebsiteBlockingArgs args, CommandContext& context) {
  // The mode is read for the console line before args is moved into the request, so this order
  // must stay.
  context.console.print("[UI] Sende 'StartWebsiteBlocking' (" + args.mode + ") an Service...");
  return send(context, command::StartWebsiteBlocking(std::move(args)));
}

CommandResult stop_website_blocking(NoArgs, CommandContext& context) {
  context.console.print("[UI] Sende 'StopWebsiteBlocking' an Service...");
  // Built on the first call and shared by every later one; C++ guarantees that initialisation runs
  // once even when calls race.
  static const records::IpcCommand kRequest = command::StopWebsiteBlocking{};
  return send(context, kRequest);
}

CommandResult end_session(NoArgs, CommandContext& context) {
  context.console.print("[UI] Sende 'EndSession' an Service...");
  static const records::IpcCommand kRequest = command::EndSession{};
  return send(context, kRequest);
}

CommandResult get_session_status(NoArgs, CommandContext& context) {
  auto status = request_session_status(context.pipe);
  // A failed status request returns its error as the command's result, with no console line.
  if (!status.ok()) return status.error();
  return json::to_string(*status);
}

CommandResult set_telemetry_context(SetTelemetryContextArgs args, CommandContext& context) {
  // session_id is read before args is moved below.
  context.console.print("[UI] Sende 'SetTelemetryContext' an Service (session=" + args.session_id + ")...");
  return send(context, command::SetTelemetryContext(std::move(args)));
}

CommandResult defer_update(NoArgs, CommandContext& context) {
  static const records::IpcCommand kRequest = command::DeferUpdate{};
  return send(context, kRequest);
}

}  // namespace vantoro::desktop::commands
