/*
 * Checks the autostart Run value first and the session flag second, and stops the service only
 * when neither holds. A failed stop is printed and does not change how the exit proceeds.
 */
#include "desktop/shell/exit_hook.h"

#include <string>

#include "desktop/core/registry_string.h"

namespace vantoro::desktop {

void on_app_exit(const ExitHookInputs& inputs) {
  if (read_autostart_enabled(inputs.registry)) return;
  if (inputs.session_active.load()) return;
  if (auto stopped = launcher::stop_service(inputs.launcher); !stopped)
    inputs.console.print_error("[AUTOSTART] Dienst beim Beenden nicht gestoppt: " + stopped.message());
}

}  // namespace vantoro::desktop
