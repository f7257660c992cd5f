#pragma once

#include <string>
#include <vector>

#include "service/main_loop.h"

namespace vantoro::service {

// The process entry: chooses from the first argument what this process is and returns its
// exit code.
int run_command_line(int argc, char** argv);

// The service logic as an ordinary process; runs until it is ended from outside (or no pipe
// could be claimed). Returns the exit code.
int run_standalone(const ServiceSettings& settings);

// The service main function that the service manager's dispatcher calls.
void run_as_service(const std::vector<std::string>& service_args);

}  // namespace vantoro::service
