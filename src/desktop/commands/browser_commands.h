#pragma once

#include <optional>
#include <string>

#include "desktop/commands/arguments.h"
#include "desktop/commands/registry.h"

// The commands about the browsers' protection that the app answers itself.
namespace vantoro::desktop::commands {

struct ReleaseBrowserArgs {
  std::string exe;
};

struct OpenUrlArgs {
  std::string exe;
  std::string url;
  std::optional<std::string> profile;
};

template <>
struct Arguments<ReleaseBrowserArgs> {
  static constexpr auto keys = std::tuple{json::field("exe", &ReleaseBrowserArgs::exe)};
};
template <>
struct Arguments<OpenUrlArgs> {
  static constexpr auto keys =
      std::tuple{json::field("exe", &OpenUrlArgs::exe), json::field("url", &OpenUrlArgs::url),
                 json::field("profile", &OpenUrlArgs::profile)};
};

// Lets a gated browser (or one whose release still runs) be used for 90 s, so the student can install the
// extension; resolves with the release's end in Unix milliseconds.
CommandResult release_browser_for_setup(ReleaseBrowserArgs args, CommandContext& context);

// The protection picture (service, bridge, extension, each browser) as one record.
CommandResult get_protection_health(NoArgs, CommandContext& context);
// Waits for the service, asks it to register the bridge again (whatever it answers), then the picture.
CommandResult heal_protection(NoArgs, CommandContext& context);
// Opens a page below the allowed site roots in a supported browser, for Chrome, Edge and Brave in a listed
// profile; resolves with null once the browser was started.
CommandResult open_url_in_browser(OpenUrlArgs args, CommandContext& context);

}  // namespace vantoro::desktop::commands
