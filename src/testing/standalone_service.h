#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace vantoro::testing {

// The real service, started with "--standalone" on the current system root and ended from outside at the end.
class StandaloneService {
 public:
  // HOST_EXE is the service program's path on this machine; ENVIRONMENT is added to this process's. Waits, up
  // to READY_LIMIT of real time, until the service's pipe PIPE_NAME takes connections.
  StandaloneService(const std::string& host_exe, std::string_view pipe_name,
                    std::chrono::milliseconds ready_limit = std::chrono::seconds(20),
                    const std::map<std::string, std::string>& environment = {});

  // The service program installed into C:\Program Files\Vantoro with the request sender (testing/send) in the
  // desktop application's place beside it, so that ask_as_app() reaches the service as the desktop
  // application. ENVIRONMENT is added to the service's as above.
  struct WithAppStandIn {
    std::string service_host_exe;
    std::string sender_host_exe;
  };
  StandaloneService(const WithAppStandIn& layout, std::string_view pipe_name,
                    std::chrono::milliseconds ready_limit = std::chrono::seconds(20),
                    const std::map<std::string, std::string>& environment = {});
  ~StandaloneService();
  StandaloneService(const StandaloneService&) = delete;
  StandaloneService& operator=(const StandaloneService&) = delete;

  // Whether it runs and answers on its pipe (false at once when it ended while starting).
  bool ready() const { return ready_; }
  std::optional<platform::ProcessId> pid() const { return pid_; }

  // Ends it from outside at once, as a crash or a power cut would.
  void kill();

  // Sends REQUEST_LINE as a client of its own and gives the reply line, or what went wrong.
  std::string ask(std::string_view request_line) const;

  // Sends REQUEST (one JSON request) through the installed stand-in of the desktop application; gives the
  // reply line, or what went wrong.
  std::string ask_as_app(std::string_view request) const;

 private:
  std::string pipe_name_;
  std::optional<platform::ProcessId> pid_;
  bool ready_ = false;
};

}  // namespace vantoro::testing
