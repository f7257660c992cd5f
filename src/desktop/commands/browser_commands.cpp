#include "desktop/commands/browser_commands.h"

#include "desktop/enforcer/browser_gate.h"
#include "shared/text/unicode.h"

namespace vantoro::desktop::commands {

CommandResult release_browser_for_setup(ReleaseBrowserArgs args, CommandContext&) {
  auto until = enforcer::browser_gate().release_browser(text::to_lower(text::trim_white_space(args.exe)));
  if (!until) return until.error();
  return std::to_string(*until);
}

}  // namespace vantoro::desktop::commands
