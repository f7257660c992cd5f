#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "shared/nmh/manifest.h"

// Names, keys, paths and periods of installing the service, its autostart and the browsers' registration of
// the bridge, in one place. Tests shorten the periods; the defaults are the production values.
namespace vantoro::service {

inline constexpr std::string_view kServiceDisplayName = "Vantoro Focus Guard";
inline constexpr std::string_view kServiceDescription =
    "Enforces focus mode for the Vantoro desktop app. Manages app blocking and session timers.";
inline constexpr std::string_view kServiceDependency = "EventLog";
// LocalSystem and Administrators control the service, interactive users may start and stop it, service
// logon users may only look at it.
inline constexpr std::string_view kServiceSecurity =
    "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;CCLCSWRPWPLOCRRC;;;IU)(A;;"
    "CCLCSWLOCRRC;;;SU)";
inline constexpr std::string_view kScExe = "sc.exe";
inline constexpr std::uint32_t kFailureResetSeconds = 600;
// A restart after each failure: the first, the second, the third and every later one.
inline constexpr std::array<std::uint32_t, 3> kRestartDelaysMs = {5'000, 30'000, 60'000};
// What every failed service manager call reports; the system's code is not part of it.
inline constexpr std::string_view kServiceManagerError = "IO error in winapi call";

inline constexpr std::string_view kMachineRoot = "HKEY_LOCAL_MACHINE";
inline constexpr std::string_view kUsersRoot = "HKEY_USERS";
inline constexpr std::string_view kRunKey = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr std::string_view kRunValueName = "Vantoro";
inline constexpr std::string_view kAutostartArgument = "--autostart";
inline constexpr std::string_view kUrlSchemeKey = R"(Software\Classes\vantoro)";
// Removed from the user hives only.
inline constexpr std::string_view kUserProductKey = R"(Software\Vantoro)";

// The browsers' registration of the bridge.
inline constexpr std::string_view kNmhDir = R"(C:\ProgramData\Vantoro\nmh)";
inline constexpr std::string_view kBridgeResourcesDir = "resources";
using nmh::kChromiumHostKeys;
using nmh::kFirefoxHostKey;

struct InstallSettings {
  // Creating or changing the service is tried this often, with this pause between attempts (an old entry
  // may still be marked for deletion).
  int attempts = 10;
  std::chrono::milliseconds attempt_pause{500};
  // How long the removal gives a running service to stop before it is deleted.
  std::chrono::milliseconds stop_wait{2000};
  // Every pause goes through this clock.
  platform::Clock* clock = &platform::system_clock();
};

}  // namespace vantoro::service
