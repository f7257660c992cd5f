#pragma once

#include <optional>
#include <string_view>

#include "service/settings.h"
#include "shared/result.h"

// Shorter periods for tests that run the real service program. Only builds made for tests
// (CMake option VANTORO_TEST_SETTINGS) read them; any other build runs with the built-in values.
namespace vantoro::service {

// The environment variable that carries the overrides as a JSON object, e.g.
// {"timer_cycle_ms":5,"ui_alive_heartbeat_s":1}.
inline constexpr std::string_view kTestSettingsVariable = "VANTORO_TEST_SETTINGS";

// SETTINGS with the overrides of TEXT applied; an error names what does not read.
Result<ServiceSettings> apply_test_settings(ServiceSettings settings, std::string_view text);

// The settings of a standalone run: the built-in ones, in a build made for tests with the
// overrides of the environment variable. An unreadable override is an error.
Result<ServiceSettings> standalone_settings();

}  // namespace vantoro::service
