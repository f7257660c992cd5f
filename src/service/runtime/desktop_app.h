#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace vantoro::service {

enum class UiLaunch { AlreadyRunning = 0, Started = 1, NoUser = 2, Failed = 3 };

// The desktop application's processes as the watchdog and the update handle them, so that their decisions are
// tested without processes.
class DesktopApp {
 public:
  virtual ~DesktopApp() = default;
  // Its processes (vantoro.exe from the service's folder), in snapshot order: a look at every process.
  virtual std::vector<std::uint32_t> running_pids() = 0;
  // Whether process PID still runs it: a look at that one process only.
  virtual bool runs(std::uint32_t pid) = 0;
  // end_ui_process.
  virtual void end(std::uint32_t pid, std::uint32_t exit_code, std::chrono::milliseconds wait) = 0;
  // launch_ui_in_session.
  virtual UiLaunch launch(bool with_autostart) = 0;
};

// The machine's desktop application.
DesktopApp& system_desktop_app();

// Starts vantoro.exe from the service's folder as the user signed in at the console, unless a desktop
// application already runs; WITH_AUTOSTART adds "--autostart" (window hidden). Failures are logged.
UiLaunch launch_ui_in_session(bool with_autostart);

// Ends process PID with EXIT_CODE when it still runs vantoro.exe from the service's folder, and waits up to
// WAIT for it to end. Failures are ignored.
void end_ui_process(std::uint32_t pid, std::uint32_t exit_code, std::chrono::milliseconds wait);

}  // namespace vantoro::service
