/*
 * Makes the service's pipe answer by choosing a path from what sc reports. A stopped service is
 * started through the service manager, and a running one is only waited for. An unknown one is
 * started standalone with elevation, from the running program's folder or its resources subfolder.
 * Each path that starts something ends in pipe_wait, which polls probe_pipe on the launcher's
 * clock until the configured limit. ensure_service_running adds the watchdog thread after the
 * first bring-up, and wait_for_service_pipe is the on-demand form that does nothing when the pipe
 * already answers.
 */
#include "desktop/launcher/launcher.h"

#include <optional>
#include <string>

#include "desktop/core/internal_error.h"
#include "platform/winpath.h"

namespace vantoro::desktop::launcher {
namespace {

// ShellExecuteW signals success with a value above 32. A result of 32 or lower is a failure code,
// so for example 2 for a missing program is reported and not waited for.
constexpr std::intptr_t kShellExecuteFailedAtMost = 32;

// The limit as the log line names it: "15s".
std::string limit_text(std::chrono::seconds limit) { return std::to_string(limit.count()) + "s"; }

// The service program beside this one, or in its "resources" folder.
std::optional<std::string> find_service_program(ServiceLauncher& launcher, std::string_view executable) {
  // A path with no parent falls back to the current directory, so the first candidate becomes
  // .\vantoro-service.exe.
  const std::string folder = platform::win_parent(executable).value_or(".");
  const std::string beside = platform::win_join(folder, kServiceProgram);
  if (launcher.system.file_exists(beside)) return beside;
  const std::string in_resources =
      platform::win_join(platform::win_join(folder, "resources"), kServiceProgram);
  if (launcher.system.file_exists(in_resources)) return in_resources;
  return std::nullopt;
}

void start_standalone(ServiceLauncher& launcher) {
  launcher.console.print("[LAUNCHER] Service nicht installiert. Fallback: standalone Modus...");
  auto executable = launcher.system.executable_path();
  // Without the running program's path there is nowhere to search, so nothing is started and only
  // the fallback line was printed.
  if (!executable) return;
  if (auto program = find_service_program(launcher, *executable)) {
    start_service_elevated(launcher, *program);
  } else {
    launcher.console.print_error("[LAUNCHER] vantoro-service.exe nicht gefunden.");
  }
}

}  // namespace

bool pipe_wait(ServiceLauncher& launcher) {
  const std::chrono::milliseconds start = launcher.clock.tick_count();
  for (;;) {
    // Whole seconds, as the limit counts them.
    const auto passed = std::chrono::duration_cast<std::chrono::seconds>(launcher.clock.tick_count() - start);
    // Truncating to whole seconds keeps the loop going until 15000 ms have passed with the default
    // 15 s limit and 500 ms pause. At 14900 ms, passed is still 14 s, so up to about thirty probes
    // run before the timeout line.
    if (passed >= launcher.settings.pipe_wait_limit) {
      launcher.console.print_error("[LAUNCHER] Timeout: Service-Pipe nicht verfuegbar nach " +
                                   limit_text(launcher.settings.pipe_wait_limit) + ".");
      return false;
    }
    // The limit is checked before each probe, so a zero limit times out without probing even once.
    if (launcher.system.probe_pipe()) {
      launcher.console.print("[LAUNCHER] Service-Pipe verfuegbar.");
      return true;
    }
    launcher.clock.sleep_for(launcher.settings.pipe_probe_pause);
  }
}

void start_service_elevated(ServiceLauncher& launcher, std::string_view program) {
  launcher.console.print("[LAUNCHER] Starte Service elevated (standalone): " + std::string(program));
  const std::intptr_t result = launcher.system.run_elevated(program, kStandaloneSwitch);
  if (result <= kShellExecuteFailedAtMost) {
    launcher.console.print_error("[LAUNCHER] ShellExecuteW fehlgeschlagen (code: " + std::to_string(result) +
                                 ")");
    return;
  }
  launcher.console.print("[LAUNCHER] Standalone-Service gestartet (UAC akzeptiert).");
  (void)pipe_wait(launcher);
}

void bring_up_service(ServiceLauncher& launcher) {
  // Every state ends in a pipe wait or in start_standalone, whose start path waits itself. The
  // waits' results are discarded, so callers learn whether the pipe answers only by probing again.
  switch (query_service_state(launcher)) {
    case ServiceState::Stopped:
    case ServiceState::StopPending:
      launcher.console.print("[LAUNCHER] Service gestoppt. Starte via SCM...");
      start_service(launcher);
      (void)pipe_wait(launcher);
      break;
    case ServiceState::Running:
      launcher.console.print("[LAUNCHER] Service laeuft bereits.");
      // A running service may still be opening its pipe, and one probe decides whether a wait is
      // needed at all.
      if (!launcher.system.probe_pipe()) {
        launcher.console.print("[LAUNCHER] Service laeuft aber Pipe noch nicht bereit. Warte...");
        (void)pipe_wait(launcher);
      }
      break;
    case ServiceState::QueryFailed:
      // A service the manager does not know runs standalone; sc start could only fail with 1060.
      if (service_installed(launcher)) {
        launcher.console.print("[LAUNCHER] Service scheint installiert. Warte auf SCM auto-recovery...");
        (void)pipe_wait(launcher);
      } else {
        start_standalone(launcher);
      }
      break;
  }
}

void ensure_service_running(ServiceLauncher& launcher, const std::atomic<bool>& session_active) {
  bring_up_service(launcher);
  // The lambda holds LAUNCHER and SESSION_ACTIVE by reference, so both must outlive the detached
  // watchdog thread.
  if (!launcher.system.spawn_detached(
          [&launcher, &session_active] { run_service_watchdog(launcher, session_active); })) {
    stop_with_internal_error("failed to spawn thread");
  }
}

bool wait_for_service_pipe(ServiceLauncher& launcher) {
  // An answering pipe returns at once, with no sc call and no console line.
  if (launcher.system.probe_pipe()) return true;
  bring_up_service(launcher);
  // Whether it answers now, after the wait's own line.
  return launcher.system.probe_pipe();
}

}  // namespace vantoro::desktop::launcher
