#pragma once

#include <atomic>

#include "desktop/launcher/launcher.h"
#include "platform/named_mutex.h"

namespace vantoro::desktop {

// Whether this process looks after the service: the single-instance mutex was made here, or could not be made
// at all (then no other process can be known to do it).
bool looks_after_service(platform::MutexOutcome outcome);

// At start: the process that looks after the service makes sure it runs and starts the watchdog; any other
// start of the session leaves both to the first.
void look_after_service(platform::MutexOutcome outcome, launcher::ServiceLauncher& launcher,
                        const std::atomic<bool>& session_active);

}  // namespace vantoro::desktop
