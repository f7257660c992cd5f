#pragma once

#include <string>
#include <string_view>

#include "platform/registry.h"
#include "shared/result.h"

namespace vantoro::desktop {

// The value NAME of KEY as text, as RegQueryValueExW hands a string value over: REG_SZ and REG_EXPAND_SZ as
// stored (never expanded), REG_MULTI_SZ with its strings joined by "\n", trailing NULs removed. Another type
// is ERROR_BAD_FILE_TYPE (os error 222); a missing key or value is the registry's own error (os error 2).
// The empty NAME reads the key's default value.
Result<std::string> read_registry_string(platform::Registry& registry, std::string_view key,
                                         std::string_view name);

// The machine-wide Run key and the value the service writes when the protection starts with Windows.
inline constexpr std::string_view kRunKey =
    R"(HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr std::string_view kRunValueName = "Vantoro";

// Whether the Run value "Vantoro" can be read as text, whatever it says. Every failure counts as off.
bool read_autostart_enabled(platform::Registry& registry);

}  // namespace vantoro::desktop
