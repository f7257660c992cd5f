// testing::FakeService as a program of its own, so that tests can install it under the service's name in a
// folder of their choice and hold the pipe from another process.
//
//   vantoro-fake-service <request log> [<reply>] [--for <Variant> <reply>]...
//
// Serves \\.\pipe\vantoro_ipc of the system root (VANTORO_SYSTEM_ROOT) until it is ended from outside; like
// the service, it leaves a pipe that already answers to its server and ends with 1. Every
// request line is appended to <request log> (a path of this machine) as it arrives. Each reply is sent as
// one line; <reply> answers every request whose variant has no reply of its own, and without it a request
// gets no answer.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/pipe.h"
#include "shared/records/shared_names.h"
#include "testing/fake_service.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: vantoro-fake-service <request log> [<reply>] [--for <Variant> <reply>]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string log_path = args[0];
  std::string reply;
  std::vector<std::pair<std::string, std::string>> by_variant;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--for") {
      if (i + 2 >= args.size()) return usage();
      by_variant.emplace_back(args[i + 1], args[i + 2] + "\n");
      i += 2;
    } else {
      reply = args[i] + "\n";
    }
  }

  // A second start (a launcher's, say) must not take the pipe from the one that serves it.
  if (vantoro::platform::connect_pipe(vantoro::records::kServicePipeName).ok()) {
    std::fprintf(stderr, "pipe already served\n");
    return 1;
  }
  auto socket = vantoro::platform::pipe_host_path(vantoro::records::kServicePipeName);
  if (!socket) {
    std::fprintf(stderr, "%s\n", socket.message().c_str());
    return 1;
  }
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(*socket).parent_path(), ignored);
  auto service =
      vantoro::testing::FakeService::start(*socket, reply, [&](vantoro::testing::FakeService& fake) {
        for (auto& [variant, line] : by_variant) fake.set_reply_for(variant, line);
        fake.set_request_observer([log_path](const std::string& request) {
          if (std::FILE* log = std::fopen(log_path.c_str(), "a")) {
            std::fprintf(log, "%s\n", request.c_str());
            std::fclose(log);
          } else {
            std::perror(log_path.c_str());
          }
        });
      });
  if (!service) {
    std::fprintf(stderr, "%s\n", service.message().c_str());
    return 1;
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
