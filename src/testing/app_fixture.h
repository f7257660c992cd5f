#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "shared/result.h"

namespace vantoro::testing {

// What a whole installed-app scan meets on a student's computer, in the current system root: Uninstall and
// App Paths keys (machine-wide, 32-bit and the user's), the user's package repository, program folders with
// executables, shortcuts in the five shortcut folders (also deep, damaged, behind a junction, to folders,
// websites and scripts), package folders with their manifests, AppsFolder items and indirect strings.
struct AppFixtureOptions {
  // Programs generated beside the hand-made ones, spread over all five sources, up to this many installed
  // programs in all; 0 for the hand-made ones alone.
  std::size_t installed_apps = 0;
};

// How many programs the hand-made part installs.
inline constexpr std::size_t kHandMadeApps = 14;

// Fills the root, writing the keys into REGISTRY (its HKCU for the user's keys); gives the environment a scan
// of this computer runs with (NAME -> value), VANTORO_APP_SCAN_CSV included.
Result<std::map<std::string, std::string>> build_app_fixture(platform::Registry& registry,
                                                             const AppFixtureOptions& options = {});

// The variable NAME of ENVIRONMENT, found without regard to letter case as Windows finds it.
std::optional<std::string> find_variable(const std::map<std::string, std::string>& environment,
                                         std::string_view name);

}  // namespace vantoro::testing
