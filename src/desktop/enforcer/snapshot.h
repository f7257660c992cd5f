#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shared/records/ipc_response.h"

namespace vantoro::desktop::enforcer {

// The enforcer's copy of the service's enforcement state, with the browsers it gates itself.
struct EnforcerSnapshot {
  std::string mode = "allowlist";
  std::vector<std::string> app_list{};
  std::optional<records::LessonState> lesson{};
  std::set<std::string> gated{};  // lower-cased browser names
  bool active = false;
  bool web_blocking = false;
  bool operator==(const EnforcerSnapshot&) const = default;
};

}  // namespace vantoro::desktop::enforcer
