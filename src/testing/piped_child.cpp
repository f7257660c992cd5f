/*
 * Spawns a program with three pipes and pumps all of them from one thread with poll. Input, then
 * any zeros, is written in chunks of at most 1 MiB through a nonblocking pipe while output and
 * errors are drained, so neither side fills a pipe and stalls the other. The loop ends once all
 * three ends are closed; then wait4 collects the exit status and peak memory.
 */
#include "testing/piped_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "testing/spawn_texts.h"

namespace vantoro::testing {
namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

Error errno_error(const char* what) { return make_error(std::string(what) + ": " + std::strerror(errno)); }

}  // namespace

Result<PipedChildRun> run_piped_child(const std::string& program, std::string_view input,
                                      const PipedChildOptions& options) {
  // A child that stops reading must not end the test with a signal.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // Close-on-exec leaves the child only the copies placed at 0, 1 and 2; a child holding a copy of
  // in[1] would never see its input end.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    return errno_error("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), options.arguments.begin(), options.arguments.end());
  auto env_texts = environment_with(options.environment);
  auto argv = pointers_to(argv_texts);
  auto envp = pointers_to(env_texts);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The child's pipe ends are closed in the parent right after spawning, so reads of output and
  // errors see end of stream once the child's copies close.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    // posix_spawn returns its error number instead of setting errno, so the number is copied there
    // for errno_error.
    errno = spawned;
    return errno_error("posix_spawn");
  }
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  // The input end is nonblocking, so a full pipe gives EAGAIN instead of stalling the loop while
  // output piles up.
  int in_fd = in[1], out_fd = out[0], err_fd = err[0];
  if (options.close_output_early) {
    ::close(out_fd);
    out_fd = -1;
  }

  PipedChildRun run;
  const std::string zeros(kChunkBytes, '\0');
  std::uint64_t zeros_left = options.zero_bytes_after_input;
  std::string buffer(kChunkBytes, '\0');
  while (in_fd >= 0 || out_fd >= 0 || err_fd >= 0) {
    // Input is closed once INPUT and the zeros are used up; continue re-checks whether any end is
    // still open before polling.
    if (in_fd >= 0 && input.empty() && zeros_left == 0) {
      ::close(in_fd);
      in_fd = -1;
      continue;
    }
    pollfd fds[3] = {{in_fd, POLLOUT, 0}, {out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return errno_error("poll");
    }
    if (in_fd >= 0 && fds[0].revents != 0) {
      // Example: with 3 MiB of zeros left, full writes of 1 MiB count zeros_left down to zero in
      // three rounds; a short write leaves the rest for the next round.
      std::string_view next = !input.empty() ? input.substr(0, kChunkBytes)
                                             : std::string_view(zeros).substr(
                                                   0, std::min<std::uint64_t>(zeros_left, kChunkBytes));
      const ssize_t put = ::write(in_fd, next.data(), next.size());
      if (put > 0) {
        if (!input.empty()) {
          input.remove_prefix(static_cast<std::size_t>(put));
        } else {
          zeros_left -= static_cast<std::uint64_t>(put);
        }
      } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
        ::close(in_fd);  // the child stopped reading
        in_fd = -1;
      }
    }
    int* readers[2] = {&out_fd, &err_fd};
    std::string* sinks[2] = {&run.output, &run.errors};
    for (int i = 0; i < 2; ++i) {
      // A hang-up also gives a nonzero revents, so a closed writer leads to a read of 0, which
      // closes that end.
      if (*readers[i] < 0 || fds[i + 1].revents == 0) continue;
      const ssize_t got = ::read(*readers[i], buffer.data(), buffer.size());
      if (got > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(*readers[i]);
        *readers[i] = -1;
      }
    }
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return errno_error("wait4");
  }
  // When a signal ended the child, exit_code stays -1 and signal is set instead.
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.peak_rss_kib = usage.ru_maxrss;
  return run;
}

}  // namespace vantoro::testing
