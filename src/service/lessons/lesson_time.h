#pragma once

#include <cstdint>
#include <string_view>

#include "shared/time/instant.h"

// Time arithmetic of the lesson steps, which never fail: every instant of the representable span works.
namespace vantoro::service {

// TEXT as an instant; a text that does not read counts as the earliest instant.
time::Instant instant_or_earliest(std::string_view text);

// The whole seconds from FROM to TO, rounded toward zero (negative when TO is earlier).
std::int64_t whole_seconds_between(time::Instant from, time::Instant to);

}  // namespace vantoro::service
