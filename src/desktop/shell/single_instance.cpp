/*
 * Decides from the single-instance mutex outcome whether this start looks after the service and,
 * if so, makes sure the service runs.
 */
#include "desktop/shell/single_instance.h"

namespace vantoro::desktop {

bool looks_after_service(platform::MutexOutcome outcome) {
  // Failed counts as looking after the service; only a mutex already held elsewhere hands the duty
  // away.
  return outcome != platform::MutexOutcome::AlreadyExists;
}

void look_after_service(platform::MutexOutcome outcome, launcher::ServiceLauncher& launcher,
                        const std::atomic<bool>& session_active) {
  if (looks_after_service(outcome)) launcher::ensure_service_running(launcher, session_active);
}

}  // namespace vantoro::desktop
