/*
 * Starts a child process and waits for the one line it announces on descriptor 3. The parent keeps
 * the pipe's read end, makes it non-blocking and polls it until a newline arrives, end of file is
 * reached or the time limit passes.
 */
#include "testing/announcing_child.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace vantoro::testing {
namespace {

// Reads one line from FD, waiting up to LIMIT.
std::string read_line(int fd, std::chrono::milliseconds limit) {
  std::string line;
  const auto until = std::chrono::steady_clock::now() + limit;
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  while (std::chrono::steady_clock::now() < until) {
    char c;
    const ssize_t got = ::read(fd, &c, 1);
    if (got == 1) {
      if (c == '\n') return line;
      line += c;
    } else if (got == 0) {
      // End of file means the child closed the pipe or exited; whatever arrived without a newline
      // is returned.
      break;
    } else {
      // No byte is ready yet, so the loop sleeps briefly and checks the clock again.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return line;
}

}  // namespace

std::string start_announcing(const std::vector<std::string>& arguments, pid_t& pid,
                             std::chrono::milliseconds limit) {
  // PID is set to -1 before any early return, so callers can always tell that nothing was started.
  pid = -1;
  int fds[2];
  if (::pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child sees the pipe's write end as descriptor 3, which is where the announced line is
  // written.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // ARGUMENTS must not be empty, since argv[0] is both the program looked up and the child's first
  // argument. The parent closes its write end right after this, so that once the child exits the
  // read reports end of file instead of waiting for the whole limit.
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) pid = -1;
  std::string line = spawned == 0 ? read_line(fds[0], limit) : "";
  ::close(fds[0]);
  return line;
}

}  // namespace vantoro::testing
