#pragma once

#include <string_view>

#include "platform/registry.h"
#include "shared/result.h"

// Whether the bridge is in place for the browsers: its executable beside the app and its native-messaging
// host registration for Chrome, Edge and Brave.
namespace vantoro::desktop::commands {

inline constexpr std::string_view kMachineHive = "HKEY_LOCAL_MACHINE";
inline constexpr std::string_view kUserHive = "HKEY_CURRENT_USER";

// True when all three Chromium-family host keys of HIVE open and their default values name a path that
// exists. The Firefox key is not looked at.
bool is_bridge_registered(platform::Registry& registry, std::string_view hive);

// True when the bridge executable exists in one of the places around the folder of EXECUTABLE_PATH (the
// running program: beside it, in "resources", in target\release, in target\debug, one folder up) and its
// registration passes in HKEY_LOCAL_MACHINE, or else in HKEY_CURRENT_USER.
bool find_bridge_executable(platform::Registry& registry, const Result<std::string>& executable_path);

}  // namespace vantoro::desktop::commands
