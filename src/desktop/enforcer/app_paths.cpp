/*
 * Finds an executable's App Paths registration, with the machine's registration first.
 */
#include "desktop/enforcer/app_paths.h"

#include "desktop/core/registry_string.h"

namespace vantoro::desktop::enforcer {

std::optional<std::string> lookup_app_path(platform::Registry& registry, std::string_view exe) {
  const std::string below = std::string(kAppPathsKey) + "\\" + std::string(exe);
  // The user's hive is read only when the machine's has no value that reads as text.
  for (std::string_view hive : {"HKEY_LOCAL_MACHINE\\", "HKEY_CURRENT_USER\\"}) {
    auto value = read_registry_string(registry, std::string(hive) + below, "");
    if (value) return std::move(value).value();
  }
  return std::nullopt;
}

}  // namespace vantoro::desktop::enforcer
