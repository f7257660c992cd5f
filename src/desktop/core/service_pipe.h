#pragma once

#include <string>

#include "desktop/core/pipe_client.h"
#include "platform/process.h"

namespace vantoro::desktop {

// Who may serve the pipe: the service program from the app's own folder or its "resources" folder, or any
// program of the system account (the service's account; only the system can run as it).
struct ExpectedServer {
  std::string folder;  // Windows path, normally the folder of vantoro.exe
  std::string image_name = "vantoro-service.exe";
};

// The app's own expectation: the service beside the running program.
Result<ExpectedServer> expected_server_beside_app();

// Accepts the process PID as the pipe's server, or says why not. Requests carry tokens and keys, so they go
// only to the service itself, never to whatever program holds the pipe's name while the service is stopped.
Status check_pipe_server(platform::ProcessId pid, const ExpectedServer& expected);

// The service's pipe through the platform's pipe client: a new connection for every open(), its server
// checked before it is handed out. A refused server is an open error naming the reason.
class ServicePipeOpener final : public PipeOpener {
 public:
  explicit ServicePipeOpener(ExpectedServer expected) : expected_(std::move(expected)) {}
  Result<std::unique_ptr<PipeConnection>> open() override;

 private:
  ExpectedServer expected_;
};

}  // namespace vantoro::desktop
