// sc.exe: the service manager's command-line tool, and the supervisor of a started service.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/sc/sc_command.h"
#include "platform/linux/service_supervisor.h"
#include "platform/process.h"
#include "platform/service_control.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The __supervise verb runs this binary as a service's supervisor, given the service name and
  // the remaining words, instead of as the command-line tool.
  if (args.size() >= 2 && args[0] == "__supervise") {
    return vantoro::platform::run_service_supervisor(args[1], {args.begin() + 2, args.end()});
  }
  auto self = vantoro::platform::current_executable_path();
  std::string out;
  // When the own path cannot be found, argv[0] stands in; run_sc hands it to start_service.
  const int code = vantoro::platform::sc::run_sc(args, self ? *self : std::string(argv[0]), out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return vantoro::platform::sc::exit_status_for(code);
}
