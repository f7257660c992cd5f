/*
 * Runs the fake service as a separate process under a Windows path and reads back the request log
 * it writes. The constructor builds the command line (log path, default reply, then a "--for"
 * triple per variant), opens the root to another user when one is given, starts the program and
 * waits until the service pipe takes a connection. requests reads the log file, and stop
 * terminates and reaps the process.
 */
#include "testing/fake_service_program.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "shared/records/shared_names.h"
#include "testing/pipe_client.h"
#include "testing/programs.h"

namespace vantoro::testing {
namespace {

// A log file of its own for every program a test starts.
std::string new_log_path() {
  // The counter is shared by all instances in this process and is atomic, so each call gets its
  // own number (0, 1, 2, ...) even from several threads.
  static std::atomic<unsigned> next{0};
  return platform::system_root() + "/fake-service-requests-" + std::to_string(next++) + ".log";
}

void open_root_to_others(const std::string& log_path) {
  namespace fs = std::filesystem;
  const fs::path root = platform::system_root();
  std::error_code ignored;
  fs::create_directories(root / "pipe", ignored);
  // The root becomes 0755 so the other user can enter and list it, and the pipe folder 0777 so it
  // can create its socket there.
  fs::permissions(root,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  ignored);
  fs::permissions(root / "pipe", fs::perms::all, ignored);
  // The temporary ofstream creates the log empty, and it is made 0666 so the program, running as
  // that user, can append to it.
  std::ofstream{log_path};
  fs::permissions(log_path,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::group_write | fs::perms::others_read | fs::perms::others_write,
                  ignored);
}

}  // namespace

FakeServiceProgram::FakeServiceProgram(const Options& options, std::chrono::milliseconds ready_limit) {
  const std::string program = install_program(options.program_host_exe, options.install_as);
  log_path_ = new_log_path();
  std::vector<std::string> args{program, log_path_};
  // Without a reply argument the program answers only variants that have a reply of their own.
  if (!options.reply.empty()) args.push_back(options.reply);
  for (const auto& [variant, reply] : options.replies_by_variant) {
    args.insert(args.end(), {"--for", variant, reply});
  }
  platform::LaunchOptions launch;
  if (options.uid) {
    open_root_to_others(log_path_);
    launch.uid = options.uid;
  }
  auto pid = platform::start_program(program, args, launch);
  // When start fails, pid_ stays empty and ready_ false, so stop does nothing.
  if (!pid) return;
  pid_ = *pid;
  // A connection that sends nothing is no request.
  ready_ = connect_eventually(records::kServicePipeName, ready_limit).has_value();
}

std::vector<std::string> FakeServiceProgram::requests() const {
  std::vector<std::string> lines;
  std::ifstream log(log_path_);
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

void FakeServiceProgram::stop() {
  if (!pid_) return;
  if (auto process = platform::Process::open(*pid_)) (void)process->terminate(1);
  (void)platform::wait_for_child(*pid_);
  // Resetting makes a second stop, such as the destructor's after an explicit stop, do nothing.
  pid_.reset();
  ready_ = false;
}

FakeServiceProgram::~FakeServiceProgram() { stop(); }

}  // namespace vantoro::testing
