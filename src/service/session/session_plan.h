#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/json/value.h"
#include "shared/time/instant.h"

namespace vantoro::service {

// The rules a session applies.
struct SessionPlan {
  std::string mode{};                     // "allowlist" or "blocklist"
  std::vector<std::string> app_list{};    // lower-case executable names
  std::optional<std::string> web_mode{};  // none: no website rule
  std::vector<std::string> web_domains{};
  // The student's own sessions leave the website rules as they are: those come by requests of their own.
  bool keeps_web_rules = false;
  bool operator==(const SessionPlan&) const = default;
};

// The rules a lesson's focus profile gives a session.
SessionPlan apply_profile_mode(const json::Value& profile);

// The session timer for a lesson that ends at END: the whole seconds from NOW, none below zero and none
// beyond what the timer holds (begin_session caps them further).
std::uint32_t lesson_timer_seconds(time::Instant end, time::Instant now);

}  // namespace vantoro::service
