/*
 * Decides whether the browser bridge is usable. Its executable must lie in one of a few fixed
 * places relative to the running program, and its native-messaging host keys must name manifests
 * that exist. find_bridge_executable checks for the file first and only then consults the registry
 * through is_bridge_registered, one hive at a time.
 */
#include "desktop/commands/bridge_registration.h"

#include <algorithm>
#include <array>

#include "desktop/core/registry_string.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "shared/nmh/manifest.h"

namespace vantoro::desktop::commands {
namespace {

// Below the program's folder, in the order they are searched.
constexpr std::array<std::string_view, 5> kBridgePlaces = {
    "vantoro-bridge.exe",
    R"(resources\vantoro-bridge.exe)",
    R"(target\release\vantoro-bridge.exe)",
    R"(target\debug\vantoro-bridge.exe)",
    R"(..\vantoro-bridge.exe)",
};

// As the browsers test it: a file or a folder, links followed.
bool exists(std::string_view path) { return platform::file_info_following_links(path).ok(); }

}  // namespace

// Reads the default value of each host key below HIVE. A key that cannot be read, or whose value
// names no existing file or folder, fails the whole hive.
bool is_bridge_registered(platform::Registry& registry, std::string_view hive) {
  return std::all_of(nmh::kChromiumHostKeys.begin(), nmh::kChromiumHostKeys.end(), [&](std::string_view key) {
    auto manifest = read_registry_string(registry, platform::win_join(hive, key), "");
    return manifest && exists(*manifest);
  });
}

bool find_bridge_executable(platform::Registry& registry, const Result<std::string>& executable_path) {
  if (!executable_path) return false;
  const std::optional<std::string> folder = platform::win_parent(*executable_path);
  if (!folder) return false;
  // Stops at the first place where the file exists, so the order of kBridgePlaces only changes how
  // many lookups run.
  const bool present = std::any_of(kBridgePlaces.begin(), kBridgePlaces.end(), [&](std::string_view place) {
    return exists(platform::win_join(*folder, place));
  });
  if (!present) return false;
  // The machine hive is read first, and the per-user hive only when the machine hive fails.
  return is_bridge_registered(registry, kMachineHive) || is_bridge_registered(registry, kUserHive);
}

}  // namespace vantoro::desktop::commands
