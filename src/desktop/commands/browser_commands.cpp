/*
 * Answers the browser-related UI commands in the app itself. Each body takes its collaborators
 * from the context's BrowserServices and registry. The two health commands share one helper that
 * gathers the protection picture and serializes it as JSON text.
 */
#include "desktop/commands/browser_commands.h"

#include "desktop/commands/protection_health.h"
#include "desktop/enforcer/open_url.h"
#include "shared/text/unicode.h"

namespace vantoro::desktop::commands {
namespace {

// The picture reads the service pipe, the registry, the profile lister, the browser gate and the
// program's path, all taken from the context rather than from globals.
CommandResult protection_health(CommandContext& context) {
  const BrowserServices& browser = context.local.browser;
  const HealthSources sources{context.pipe, context.local.registry, browser.profiles, browser.gate(),
                              browser.executable_path()};
  return json::to_string(collect_protection_health(sources));
}

}  // namespace

CommandResult release_browser_for_setup(ReleaseBrowserArgs args, CommandContext& context) {
  // The name is trimmed and lowercased before the gate sees it, so " Chrome.EXE " and "chrome.exe"
  // release the same browser.
  auto until = context.local.browser.gate().release_browser(text::to_lower(text::trim_white_space(args.exe)));
  if (!until) return until.error();
  // The end time goes out as bare decimal text, which the page reads as a JSON number.
  return std::to_string(*until);
}

CommandResult get_protection_health(NoArgs, CommandContext& context) { return protection_health(context); }

CommandResult heal_protection(NoArgs, CommandContext& context) {
  // Neither outcome matters here: the picture collected afterwards tells what the repair achieved.
  (void)launcher::wait_for_service_pipe(context.local.launcher);
  (void)pipe_round_trip(context.pipe, records::command::ReprovisionBridge{});
  // The answer is the picture taken after the attempt, whatever the two steps above returned.
  return protection_health(context);
}

CommandResult open_url_in_browser(OpenUrlArgs args, CommandContext& context) {
  const BrowserServices& browser = context.local.browser;
  const enforcer::OpenUrlSources sources{context.local.registry, browser.profiles,
                                         browser.allowed_url_prefixes, browser.start_browser};
  if (auto opened = enforcer::open_url_in_browser({args.exe, args.url, args.profile}, sources); !opened) {
    return opened.error();
  }
  // The JSON literal null tells the page that the browser was started and there is no further
  // value.
  return std::string("null");
}

}  // namespace vantoro::desktop::commands
