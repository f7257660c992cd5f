#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shared/json/value.h"

namespace vantoro::service {

// The rules a lesson session applies (from the lesson's profile).
struct SessionPlan {
  std::string mode;
  std::vector<std::string> app_list;
  std::optional<std::string> web_mode;  // none: no website rule
  std::vector<std::string> web_domains;
  bool operator==(const SessionPlan&) const = default;
};

// The rules a lesson's focus profile gives a session.
SessionPlan apply_profile_mode(const json::Value& profile);

}  // namespace vantoro::service
