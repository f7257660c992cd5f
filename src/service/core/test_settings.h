#pragma once

#include <optional>
#include <string_view>

#include "service/core/run_settings.h"
#include "shared/result.h"

// Shorter periods for tests that run the real service program. Only builds made for tests
// (CMake option VANTORO_TEST_SETTINGS) read them; any other build runs with the built-in values.
namespace vantoro::service {

// The environment variable that carries the overrides as a JSON object, e.g.
// {"timer_cycle_ms":5,"pipe_request_limit_ms":2000,"ui_alive_heartbeat_s":1,"update_feed_url":"http://127.0.0.1:8080/v2/latest.json",
//  "backend_url":"http://127.0.0.1:54321","backend_key":"sb_publishable_...","eventlog_retry_ms":1,
//  "heartbeat_http_loopback":true,"alive_refresh_ms":200,"frozen_end_grace_s":1}. A "backend_url" replaces
//  the
// built-in backend (the empty text: none), "backend_key" its key; "heartbeat_http_loopback" lets the
// heartbeat post to http://127.0.0.1 as well as to https.
inline constexpr std::string_view kTestSettingsVariable = "VANTORO_TEST_SETTINGS";

// SETTINGS with the overrides of TEXT applied; an error names what does not read.
Result<RunSettings> apply_test_settings(RunSettings settings, std::string_view text);

}  // namespace vantoro::service
