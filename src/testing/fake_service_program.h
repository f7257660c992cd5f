#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "testing/eventually.h"

namespace vantoro::testing {

// The fake service program (fake_service_program/main.cpp) installed at a Windows path of the current system
// root and running there, holding the service's pipe until it is destroyed.
class FakeServiceProgram {
 public:
  struct Options {
    std::string program_host_exe;  // the built vantoro-fake-service
    std::string install_as;        // Windows path, for example C:\Other\vantoro-service.exe
    std::string reply;             // answer to every request (one line, without "\n"); empty: none
    std::vector<std::pair<std::string, std::string>> replies_by_variant;
    // Run as this user. The system root is then opened to it: the root folder readable, the pipe folder and
    // the request log writable.
    std::optional<std::uint32_t> uid;
  };
  // Waits up to READY_LIMIT of real time until the pipe takes connections.
  explicit FakeServiceProgram(const Options& options, std::chrono::milliseconds ready_limit = kRealLimit);
  ~FakeServiceProgram();
  FakeServiceProgram(const FakeServiceProgram&) = delete;
  FakeServiceProgram& operator=(const FakeServiceProgram&) = delete;

  bool ready() const { return ready_; }
  // The request lines it received so far.
  std::vector<std::string> requests() const;
  // Ends it and waits for its end.
  void stop();

 private:
  std::string log_path_;
  std::optional<platform::ProcessId> pid_;
  bool ready_ = false;
};

}  // namespace vantoro::testing
