/*
 * Starts the service program with --standalone, then polls its pipe until the pipe takes a
 * connection or the time runs out. ask talks to that pipe directly. ask_as_app goes through the
 * program at app_stand_in(), which only the WithAppStandIn constructor installs. pid_ and ready_
 * are the shared state: kill clears both, and the destructor calls kill.
 */
#include "testing/standalone_service.h"

#include <thread>

#include "platform/paths.h"
#include "platform/pipe.h"
#include "testing/programs.h"

namespace vantoro::testing {
namespace {

constexpr std::string_view kInstallFolder = R"(C:\Program Files\Vantoro\)";

std::string app_stand_in() { return std::string(kInstallFolder) + "vantoro.exe"; }

// Installs both programs; gives the installed service's path on this machine.
std::string install(const StandaloneService::WithAppStandIn& layout) {
  install_program(layout.sender_host_exe, app_stand_in());
  const std::string service =
      install_program(layout.service_host_exe, std::string(kInstallFolder) + "vantoro-service.exe");
  // When the installed path has no host path, it is used as given.
  return platform::host_path(service).value_or(service);
}

}  // namespace

StandaloneService::StandaloneService(const std::string& host_exe, std::string_view pipe_name,
                                     std::chrono::milliseconds ready_limit,
                                     const std::map<std::string, std::string>& environment)
    : pipe_name_(pipe_name) {
  const std::string exe = platform::windows_path_of(host_exe);
  platform::LaunchOptions options;
  options.environment = environment;
  auto pid = platform::start_program(exe, {exe, "--standalone"}, options);
  // After a failed start, pid_ stays empty and ready_ stays false, so kill does nothing.
  if (!pid) return;
  pid_ = *pid;
  constexpr auto kPoll = std::chrono::milliseconds(5);
  const auto deadline = std::chrono::steady_clock::now() + ready_limit;
  // When the process cannot be opened, only the deadline ends the wait.
  auto process = platform::Process::open(*pid);
  while (!ready_ && std::chrono::steady_clock::now() < deadline) {
    ready_ = platform::connect_pipe(pipe_name).ok();
    if (ready_) break;
    if (process && !process->running()) return;  // ended without serving: it will not become ready
    std::this_thread::sleep_for(kPoll);
  }
}

StandaloneService::StandaloneService(const WithAppStandIn& layout, std::string_view pipe_name,
                                     std::chrono::milliseconds ready_limit,
                                     const std::map<std::string, std::string>& environment)
    : StandaloneService(install(layout), pipe_name, ready_limit, environment) {}

std::string StandaloneService::ask(std::string_view request_line) const {
  // 1 << 20 caps a reply at 1048576 bytes.
  constexpr std::size_t kMaxReplyBytes = 1 << 20;
  auto connection = platform::connect_pipe(pipe_name_);
  // Each failure comes back as text prefixed with its step, such as "connect: ...", in place of a
  // reply.
  if (!connection) return "connect: " + connection.message();
  if (auto sent = connection->write_all(request_line); !sent) return "write: " + sent.message();
  auto line = connection->read_line(kMaxReplyBytes);
  return line.ok() ? *line : "read: " + line.message();
}

void StandaloneService::kill() {
  if (!pid_) return;
  // Terminates with exit code 1, then waits for the child before its id is forgotten.
  if (auto process = platform::Process::open(*pid_)) (void)process->terminate(1);
  (void)platform::wait_for_child(*pid_);
  pid_.reset();
  ready_ = false;
}

std::string StandaloneService::ask_as_app(std::string_view request) const {
  auto run = platform::run_program(app_stand_in(), {app_stand_in(), std::string(request)});
  if (!run) return "run: " + run.message();
  // A nonzero exit gives "exit <code>: " followed by the program's error output.
  return run->exit_code == 0 ? run->output : "exit " + std::to_string(run->exit_code) + ": " + run->errors;
}

StandaloneService::~StandaloneService() { kill(); }

}  // namespace vantoro::testing
