#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/service_control.h"
#include "testing/eventually.h"

namespace vantoro::testing {

// The status of the service NAME once it has reported STATE, asked for again up to LIMIT of real time; a test
// failure and a default status when it never did.
platform::ServiceStatus await_service_state(std::string_view name, std::uint32_t state,
                                            std::chrono::milliseconds limit = kRealLimit);

}  // namespace vantoro::testing
