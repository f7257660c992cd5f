#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

// Where a browser is installed, as Windows' App Paths registration names its executable.
namespace vantoro::desktop::enforcer {

inline constexpr std::string_view kAppPathsKey = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths)";

// The default value of App Paths\<EXE> (EXE as given) under HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER: the
// first one that reads as text, even an empty one, exactly as stored (not expanded, not unquoted). Nothing
// when neither hive has one.
std::optional<std::string> lookup_app_path(platform::Registry& registry, std::string_view exe);

}  // namespace vantoro::desktop::enforcer
