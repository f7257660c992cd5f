#pragma once

// The whole life of vantoro.exe: crash reports, the single-instance mutex with the service launcher, the
// application (window "main", tray, page transport), the main loop and the exit hook.
namespace vantoro::desktop {

inline constexpr const char* kSingleInstanceMutex = "Vantoro-SingleInstance";

// Returns the process's exit code: 0 after "Beenden" and for a second start that handed its arguments over.
int run_app(int argc, char** argv);

}  // namespace vantoro::desktop
