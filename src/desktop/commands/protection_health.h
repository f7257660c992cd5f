#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/core/pipe_client.h"
#include "desktop/enforcer/browser_gate.h"
#include "desktop/enforcer/browser_profiles.h"
#include "platform/registry.h"
#include "shared/json/json.h"
#include "shared/result.h"

// The protection picture the page shows: whether the service answers, whether the bridge is in place, what
// the service knows of the extension, and per browser whether every profile has the extension and whether
// it reports to the service. Built anew for every call from the service, the registry, the browsers' files
// and the extension gate.
namespace vantoro::desktop::commands {

struct MissingProfile {
  std::string dir;
  std::string name;
  bool operator==(const MissingProfile&) const = default;
};

struct BrowserStatus {
  std::string exe;  // as given, not lower-cased
  std::string name;
  std::string status;
  std::vector<MissingProfile> missing_profiles;
  std::uint64_t profile_count = 0;
  bool gated = false;
  std::optional<std::uint64_t> released_until;  // Unix milliseconds, while a release runs
  bool operator==(const BrowserStatus&) const = default;
};

struct ProtectionHealth {
  bool service = false;
  bool bridge = false;
  std::string extension;
  std::vector<BrowserStatus> browsers;
  bool operator==(const ProtectionHealth&) const = default;
};

// What the collection reads.
struct HealthSources {
  PipeClient pipe;                                                      // GetHealth
  platform::Registry& registry;                                         // App Paths, the bridge's host keys
  std::function<enforcer::ProfileList(std::string_view exe)> profiles;  // lower-case exe
  const enforcer::BrowserGate& gate;
  Result<std::string> executable_path;  // the running program, beside which the bridge lies
};

// One browser's entry: EXE as given, NAME, and the service's STATUS word for it when it reported one.
BrowserStatus classify_protection_state(std::string_view exe, std::string name,
                                        const std::optional<std::string>& status,
                                        const HealthSources& sources);

// The whole picture. Never fails: a source that fails degrades only its own field.
ProtectionHealth collect_protection_health(const HealthSources& sources);

}  // namespace vantoro::desktop::commands

namespace vantoro::json {

template <>
struct Record<desktop::commands::MissingProfile> {
  using T = desktop::commands::MissingProfile;
  static constexpr std::string_view description = "struct MissingProfile";
  static constexpr auto fields = std::tuple{field("dir", &T::dir), field("name", &T::name)};
};
template <>
struct Record<desktop::commands::BrowserStatus> {
  using T = desktop::commands::BrowserStatus;
  static constexpr std::string_view description = "struct BrowserStatus";
  static constexpr auto fields = std::tuple{field("exe", &T::exe),
                                            field("name", &T::name),
                                            field("status", &T::status),
                                            field("missingProfiles", &T::missing_profiles),
                                            field("profileCount", &T::profile_count),
                                            field("gated", &T::gated),
                                            field("releasedUntil", &T::released_until)};
};
template <>
struct Record<desktop::commands::ProtectionHealth> {
  using T = desktop::commands::ProtectionHealth;
  static constexpr std::string_view description = "struct ProtectionHealth";
  static constexpr auto fields =
      std::tuple{field("service", &T::service), field("bridge", &T::bridge),
                 field("extension", &T::extension), field("browsers", &T::browsers)};
};

}  // namespace vantoro::json
