#pragma once

#include <string>
#include <vector>

#include "service/core/run_service.h"

namespace vantoro::service {

// The process entry: chooses from the first argument what this process is and returns its
// exit code.
int run_command_line(int argc, char** argv);

// The service logic as an ordinary process; runs until it is ended from outside (or no pipe
// could be claimed). Returns the exit code.
int run_standalone(const ServiceSettings& settings, const UpdateSettings& update = UpdateSettings{},
                   const BackendSettings& backend = BackendSettings{backend_config(), {}},
                   const HeartbeatSettings& heartbeat = HeartbeatSettings{});

// Hands the process to the service manager's dispatcher; returns the exit code once the
// service has stopped (1 when the process was not started as the service).
int run_under_service_manager();

}  // namespace vantoro::service
