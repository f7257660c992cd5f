#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "apps/diagnostics.h"
#include "desktop/app_icons/app_icons.h"
#include "desktop/commands/app_handle.h"
#include "desktop/commands/browser_services.h"
#include "desktop/core/console.h"
#include "desktop/core/pipe_client.h"
#include "desktop/core/task_runtime.h"
#include "desktop/launcher/launcher.h"
#include "platform/registry.h"
#include "shared/json/json.h"
#include "shared/result.h"

// The named UI commands of the front end: one table of the 34 names with their argument keys and how each
// runs, and `dispatch_ui_command`, which the shell calls for every call of the page.
namespace vantoro::desktop::commands {

// The answer to one call: resolved with a JSON result, or rejected with a plain text.
struct UiReply {
  bool resolved = false;
  std::string value;  // resolved: the result as JSON text; rejected: the error text

  static UiReply resolve(std::string json) { return {true, std::move(json)}; }
  static UiReply reject(std::string text) { return {false, std::move(text)}; }
  bool operator==(const UiReply&) const = default;
};

// For test failure messages.
inline std::ostream& operator<<(std::ostream& out, const UiReply& reply) {
  return out << (reply.resolved ? "resolved " : "rejected ") << reply.value;
}

// Called exactly once per call, on the calling thread (inline commands, refusals) or on the task's thread;
// the shell hands the answer to its main thread.
using ReplyFn = std::function<void(UiReply)>;

// What a body yields: its result as JSON text, or its error text.
using CommandResult = Result<std::string>;

// What the app's own commands use on this computer besides the pipe.
struct LocalServices {
  platform::Registry& registry;         // the Run value
  launcher::ServiceLauncher& launcher;  // the wait for the service before set_autostart_enabled
  std::function<apps::AppScanReport()> scan_apps;
  IconRenderer render_icon;
  // Hands an error-level message to the crash reports.
  std::function<void(std::string_view message)> report_error;
  BrowserServices browser{};
};

// What the bodies work with. It outlives every task the dispatcher starts.
struct CommandContext {
  PipeClient pipe;
  AppHandle& app;
  Console& console;
  LocalServices& local;
};

enum class Runs { Inline, Task };

// A body with its arguments read, ready to run.
using BoundBody = std::function<CommandResult(CommandContext&)>;
// Reads the arguments (an object) for the command named first; the error is the framework's text.
using PrepareFn = Result<BoundBody> (*)(std::string_view command, const json::Object& arguments);

struct CommandRow {
  std::string_view name;
  Runs runs;
  std::span<const std::string_view> keys;  // in reading order
  PrepareFn prepare;                       // nullptr while the command's body is not built
};

// The 34 commands, in the order the app documents them.
std::span<const CommandRow> command_table();

// Handles one call of the page: the command NAME (compared byte for byte) with ARGUMENTS_JSON, the text of
// one JSON object. An unknown name, an argument text that is not one object, and a missing or ill-typed
// argument are refused on the calling thread before any body runs. Inline bodies run on the calling thread;
// task bodies on TASKS, answering when they end.
void dispatch_ui_command(std::string_view name, std::string_view arguments_json, CommandContext& context,
                         TaskRuntime& tasks, ReplyFn reply);

// The same over another table.
void dispatch_with_table(std::span<const CommandRow> table, std::string_view name,
                         std::string_view arguments_json, CommandContext& context, TaskRuntime& tasks,
                         ReplyFn reply);

// "Command <name> not found".
std::string command_not_found(std::string_view name);

}  // namespace vantoro::desktop::commands
