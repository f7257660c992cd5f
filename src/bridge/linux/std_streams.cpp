/*
 * Standard input and output on Linux, with raw read and write calls on descriptors 0 and 1. A call
 * interrupted by a signal is retried. SIGPIPE is ignored, so a closed reader shows up as an error
 * from write.
 */
#include "bridge/std_streams.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/os_error.h"

namespace vantoro::bridge {

Result<std::size_t> StdInput::read(std::span<char> into) {
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, into.data(), into.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return platform::os_error(errno);
  }
}

Status StdOutput::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return platform::os_error(errno);
    }
    // A write that puts zero bytes would otherwise loop without end, so it becomes an error.
    if (put == 0) return make_error("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

// Writes go straight to the descriptor; there is nothing buffered to flush.
Status StdOutput::flush() { return {}; }

void prepare_std_streams() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace vantoro::bridge
