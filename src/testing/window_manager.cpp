/*
 * Spawns openbox with its output going to a fresh /tmp file. It then polls until either the
 * root-window mark set by openbox's startup command appears or the child ends. The log's text goes
 * into each failure message, and the file is removed in every case after the spawn.
 */
#include "testing/window_manager.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "testing/end_child.h"
#include "testing/file_text.h"
#include "testing/spawn_texts.h"

namespace vantoro::testing {
namespace {

constexpr std::string_view kMark = "VANTORO_WINDOW_MANAGER_STARTED";
constexpr const char* kXprop = "/usr/bin/xprop";

std::vector<std::string> window_manager_command(const std::string& openbox) {
  const std::string mark(kMark);
  // --startup makes openbox run this xprop command, which sets the mark on the root window as an
  // 8-bit string property of value 1.
  return {openbox, "--startup", std::string(kXprop) + " -root -f " + mark + " 8s -set " + mark + " 1"};
}

bool marked(const std::string& display) {
  const std::string xprop = platform::windows_path_of(kXprop);
  platform::LaunchOptions options;
  options.environment["DISPLAY"] = display;
  auto run = platform::run_program(xprop, {xprop, "-display", display, "-root", std::string(kMark)}, options);
  // The mark counts as set when xprop prints it with its STRING type and a value.
  return run && run->output.starts_with(std::string(kMark) + "(STRING) = ");
}

// A file of its own under /tmp for openbox's output; "" when none could be made.
std::string new_log() {
  char log[] = "/tmp/vantoro-openbox-XXXXXX";
  const int fd = ::mkstemp(log);
  if (fd < 0) return "";
  ::close(fd);
  return log;
}

}  // namespace

Result<pid_t> start_window_manager(const std::string& openbox, const std::string& display,
                                   std::chrono::milliseconds limit) {
  const std::string log = new_log();
  if (log.empty()) return make_error("openbox did not start: no file for its output");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // There is no O_CREAT, so the file must already exist, which mkstemp ensured; standard output
  // appends to it.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_APPEND, 0);
  // This runs after the open, so standard error shares the log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> arguments = window_manager_command(openbox);
  std::vector<std::string> environment = environment_with({{"DISPLAY", display}});
  pid_t pid = -1;
  // The pointer arrays are temporaries that last to the end of this call; they point into
  // arguments and environment, which outlive it.
  const int spawned = ::posix_spawnp(&pid, openbox.c_str(), &actions, nullptr, pointers_to(arguments).data(),
                                     pointers_to(environment).data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ::unlink(log.c_str());
    return make_error("openbox did not start: " + std::string(std::strerror(spawned)));
  }

  int status = 0;
  bool ended = false;
  // Because of the ||, waitpid is tried only while the mark is absent; ended records that it took
  // the child.
  const bool started =
      eventually([&] { return marked(display) || (ended = ::waitpid(pid, &status, WNOHANG) == pid); }, limit);
  const std::string said = host_file_text(log);
  ::unlink(log.c_str());
  if (started && !ended) return pid;
  // A child already reaped must not be ended again, since its id may be reused, so end_child runs
  // only when !ended.
  if (!ended) {
    end_child(pid);
    return make_error("openbox did not mark the root window within " + std::to_string(limit.count()) +
                      " ms; it wrote: " + said);
  }
  // For example, exit status 1 reads "with exit code 1".
  const std::string how = WIFEXITED(status) ? "with exit code " + std::to_string(WEXITSTATUS(status))
                                            : "by signal " + std::to_string(WTERMSIG(status));
  return make_error("openbox ended " + how + " before it had started; it wrote: " + said);
}

}  // namespace vantoro::testing
