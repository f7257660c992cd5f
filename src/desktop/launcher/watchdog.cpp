#include "desktop/launcher/launcher.h"

namespace vantoro::desktop::launcher {

void watchdog_check(ServiceLauncher& launcher, const std::atomic<bool>& session_active) {
  if (launcher.system.probe_pipe()) return;
  if (!session_active.load()) {
    // Without a session nobody needs the service now; starting it unasked would hide that it was ended.
    launcher.console.print(
        "[WATCHDOG] Service nicht erreichbar (keine aktive Session) — kein verdecktes Wiederbeleben.");
    return;
  }
  launcher.console.print("[WATCHDOG] Service waehrend aktiver Session nicht erreichbar — heile...");
  if (launcher.system.probe_pipe()) return;
  bring_up_service(launcher);
}

void run_service_watchdog(ServiceLauncher& launcher, const std::atomic<bool>& session_active,
                          const std::atomic<bool>* stop) {
  for (;;) {
    launcher.clock.sleep_for(launcher.settings.watchdog_period);
    if (stop != nullptr && stop->load()) return;
    watchdog_check(launcher, session_active);
  }
}

}  // namespace vantoro::desktop::launcher
