/*
 * Ends a child process with SIGTERM, waits up to a grace period for it to exit, then kills it with
 * SIGKILL and reaps it.
 */
#include "testing/end_child.h"

#include <signal.h>
#include <sys/wait.h>

#include "testing/eventually.h"

namespace vantoro::testing {

void end_child(pid_t pid, std::chrono::milliseconds grace) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  if (eventually([pid] { return ::waitpid(pid, nullptr, WNOHANG) != 0; }, grace)) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace vantoro::testing
