#pragma once

namespace vantoro::service {

enum class UiLaunch { AlreadyRunning = 0, Started = 1, NoUser = 2, Failed = 3 };

// Starts vantoro.exe from the service's folder as the user signed in at the console, unless a desktop
// application already runs; WITH_AUTOSTART adds "--autostart" (window hidden). Failures are logged.
UiLaunch launch_ui_in_session(bool with_autostart);

}  // namespace vantoro::service
