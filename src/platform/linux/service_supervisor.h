#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/service_control.h"
#include "shared/result.h"

// The stand-in service manager has no resident process: sc.exe starts each service through a detached
// supervisor of its own. Windows has no counterpart of these calls.
namespace vantoro::platform {

// Starts the service (StartServiceW) and returns once its process has connected to the manager (its first
// status report), with the status then. SUPERVISOR is the Windows path of sc.exe, which runs detached as the
// service's supervisor.
Result<ServiceStatus> start_service(std::string_view name, const std::vector<std::string>& args,
                                    std::string_view supervisor);

// The supervisor's body, run by sc.exe in its own detached process: runs the service program until it ends
// for good (failure actions included) and returns sc.exe's exit code.
int run_service_supervisor(std::string_view name, const std::vector<std::string>& args);

}  // namespace vantoro::platform
