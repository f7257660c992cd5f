/*
 * Routes one call of the page to the body of a command in a table. dispatch_with_table finds the
 * row by exact name, parses the argument text into one JSON object and lets the row's prepare
 * function bind the arguments; any failure up to that point is answered as a rejection on the
 * calling thread. Inline rows then run and reply at once, while task rows move the bound body and
 * the reply into a task that replies when the body ends. run turns a body's result, or an
 * exception it throws, into a UiReply.
 */
#include "desktop/commands/registry.h"

#include <exception>

#include "desktop/commands/arguments.h"

namespace vantoro::desktop::commands {
namespace {

// Linear search in table order; the first row whose name matches byte for byte wins.
const CommandRow* find_row(std::span<const CommandRow> table, std::string_view name) {
  for (const CommandRow& row : table) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::string invalid_argument_text(std::string_view command, std::string_view reason) {
  return "invalid args for command `" + std::string(command) + "`: " + std::string(reason);
}

// The arguments as one JSON object, or the framework's refusal.
Result<json::Value> read_argument_object(std::string_view command, std::string_view text) {
  auto document = json::parse(text);
  if (!document.ok()) return make_error(invalid_argument_text(command, document.message()));
  // Valid JSON that is not an object is refused too: "[]" gives `invalid type: sequence, expected
  // a map`.
  if (document->as_object() == nullptr)
    return make_error(invalid_argument_text(command, json::invalid_type(document->found(), "a map")));
  return document;
}

UiReply reply_for(CommandResult result) {
  if (result.ok()) return UiReply::resolve(std::move(result).value());
  return UiReply::reject(result.message());
}

// A body that throws has broken an invariant; its call is answered all the same, so the page is not left
// waiting for ever.
UiReply run(const CommandRow& row, BoundBody& body, CommandContext& context) {
  try {
    return reply_for(body(context));
  } catch (const std::exception& e) {
    const std::string text = "Befehl " + std::string(row.name) + " abgebrochen: " + e.what();
    context.console.print_error("[UI] " + text);
    return UiReply::reject(text);
  }
}

}  // namespace

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string missing_key(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

void dispatch_with_table(std::span<const CommandRow> table, std::string_view name,
                         std::string_view arguments_json, CommandContext& context, TaskRuntime& tasks,
                         ReplyFn reply) {
  const CommandRow* row = find_row(table, name);
  // A listed row without a prepare function is answered exactly like an unknown name.
  if (row == nullptr || row->prepare == nullptr) return reply(UiReply::reject(command_not_found(name)));
  auto arguments = read_argument_object(row->name, arguments_json);
  if (!arguments.ok()) return reply(UiReply::reject(arguments.message()));
  auto body = row->prepare(row->name, *arguments->as_object());
  if (!body.ok()) return reply(UiReply::reject(body.message()));

  if (row->runs == Runs::Inline) return reply(run(*row, *body, context));
  // The callback is shared so that both the task and the not-started branch below can reach it
  // after it has been moved out of reply.
  auto shared_reply = std::make_shared<ReplyFn>(std::move(reply));
  const bool started = tasks.spawn([row, body = std::move(body).value(), &context, shared_reply]() mutable {
    (*shared_reply)(run(*row, body, context));
  });
  // If the runtime refuses the task, the body never runs, but the caller still gets its one
  // answer.
  if (!started)
    (*shared_reply)(UiReply::reject("Befehl " + std::string(row->name) + " konnte nicht starten"));
}

void dispatch_ui_command(std::string_view name, std::string_view arguments_json, CommandContext& context,
                         TaskRuntime& tasks, ReplyFn reply) {
  dispatch_with_table(command_table(), name, arguments_json, context, tasks, std::move(reply));
}

}  // namespace vantoro::desktop::commands
