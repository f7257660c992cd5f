#pragma once

#include "desktop/commands/registry.h"
#include "platform/crash_report.h"

namespace vantoro::desktop::commands {

// The services of this computer: the system registry, the installed-app scan with its report on standard
// error, the shell's icons, LAUNCHER, and error messages to CRASH_REPORTER (none when it is null).
LocalServices this_computer_services(launcher::ServiceLauncher& launcher,
                                     platform::CrashReporter* crash_reporter);

}  // namespace vantoro::desktop::commands
