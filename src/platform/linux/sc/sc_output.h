#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/service_control.h"

// The texts sc.exe prints, in its well-known layout, so that tools reading its output work unchanged.
namespace vantoro::platform::sc {

// The status block of "query" (and "start", "stop", "control", "interrogate"); WITH_PROCESS adds PID and
// FLAGS as "queryex" and "start" print them.
std::string format_status(std::string_view name, const ServiceStatus& status, bool with_process);

// "[SC] QueryServiceConfig SUCCESS" and the configuration block of "qc".
std::string format_config(std::string_view name, const ServiceConfig& config);

std::string format_description(std::string_view name, std::string_view description);
std::string format_failure_actions(std::string_view name, const FailureActions& actions);

// "[SC] <call> SUCCESS".
std::string format_success(std::string_view call);

// "[SC] <call> FAILED <code>:" with the system's message.
std::string format_failure(std::string_view call, std::uint32_t code);

}  // namespace vantoro::platform::sc
