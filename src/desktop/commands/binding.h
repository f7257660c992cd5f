#pragma once

#include <array>
#include <span>
#include <string_view>

#include "desktop/commands/arguments.h"
#include "desktop/commands/registry.h"

// Rows of the command table, declared from a body and its argument record.
namespace vantoro::desktop::commands {

template <class Args>
using Body = CommandResult (*)(Args, CommandContext&);

template <class Args, Body<Args> body>
Result<BoundBody> bind(std::string_view command, const json::Object& arguments) {
  auto args = read_arguments<Args>(command, arguments);
  if (!args.ok()) return args.error();
  return BoundBody([args = std::move(args).value()](CommandContext& context) mutable {
    return body(std::move(args), context);
  });
}

template <class Args, Body<Args> body>
constexpr CommandRow task_row(std::string_view name) {
  return {name, Runs::Task, argument_keys<Args>, &bind<Args, body>};
}

template <class Args, Body<Args> body>
constexpr CommandRow inline_row(std::string_view name) {
  return {name, Runs::Inline, argument_keys<Args>, &bind<Args, body>};
}

// A command whose body is not built yet: it answers "Command <name> not found".
constexpr CommandRow unbuilt_row(std::string_view name, Runs runs, std::span<const std::string_view> keys) {
  return {name, runs, keys, nullptr};
}

}  // namespace vantoro::desktop::commands
