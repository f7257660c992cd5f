/*
 * Builds the LocalServices for this computer: the system registry, the given launcher, an app scan
 * that reports to standard error, the shell's icon rendering and an error hook.
 */
#include "desktop/commands/local_services.h"

#include <iostream>

#include "platform/shell.h"

namespace vantoro::desktop::commands {

LocalServices this_computer_services(launcher::ServiceLauncher& launcher,
                                     platform::CrashReporter* crash_reporter) {
  return LocalServices{platform::system_registry(), launcher,
                       [] { return apps::run_app_scan_report(std::cerr); }, platform::render_shell_icon,
                       [crash_reporter](std::string_view message) {
                         // A null reporter drops every message.
                         if (crash_reporter != nullptr) crash_reporter->capture_message("error", message);
                       }};
}

}  // namespace vantoro::desktop::commands
