#pragma once

#include <string>

#include "desktop/commands/arguments.h"
#include "desktop/commands/registry.h"

// The commands about the browsers' protection that the app answers itself.
namespace vantoro::desktop::commands {

struct ReleaseBrowserArgs {
  std::string exe;
};

template <>
struct Arguments<ReleaseBrowserArgs> {
  static constexpr auto keys = std::tuple{json::field("exe", &ReleaseBrowserArgs::exe)};
};

// Lets a gated browser (or one whose release still runs) be used for 90 s, so the student can install the
// extension; resolves with the release's end in Unix milliseconds.
CommandResult release_browser_for_setup(ReleaseBrowserArgs args, CommandContext& context);

}  // namespace vantoro::desktop::commands
