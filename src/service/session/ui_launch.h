#pragma once

#include <chrono>
#include <cstdint>

namespace vantoro::service {

enum class UiLaunch { AlreadyRunning = 0, Started = 1, NoUser = 2, Failed = 3 };

// Starts vantoro.exe from the service's folder as the user signed in at the console, unless a desktop
// application already runs; WITH_AUTOSTART adds "--autostart" (window hidden). Failures are logged.
UiLaunch launch_ui_in_session(bool with_autostart);

// Ends process PID with EXIT_CODE when it still runs vantoro.exe from the service's folder, and waits up to
// WAIT for it to end. Failures are ignored.
void end_ui_process(std::uint32_t pid, std::uint32_t exit_code, std::chrono::milliseconds wait);

}  // namespace vantoro::service
