/*
 * Starts Xvfb, then a session bus, then openbox, records each process id in started_, and sets
 * DISPLAY and DBUS_SESSION_BUS_ADDRESS in this process, which start and run hand to children
 * through environ. start spawns a program that is tracked until it ends; run spawns a tool,
 * collects its standard output through a pipe and waits for it. wait_for_exit and end take a
 * process id out of started_, so the destructor, which ends the rest in reverse order, never acts
 * on it twice. Each setup step that fails sets error_ and skips the steps after it.
 */
#include "testing/gui_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "testing/announcing_child.h"
#include "testing/end_child.h"
#include "testing/eventually.h"
#include "testing/window_manager.h"

extern char** environ;

namespace vantoro::testing {
namespace {

using namespace std::chrono_literals;

// The pointers point into ARGUMENTS, so the array is good only while those strings live; exec
// needs the nullptr at its end.
std::vector<char*> argv_of(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

GuiSession::GuiSession() {
  pid_t x = -1;
  // Without -noreset the server resets whenever its last client leaves, and drops a client that connects
  // meanwhile: openbox, say, just as a tool that asked about the display goes.
  const std::string display = start_announcing(
      {"Xvfb", "-displayfd", "3", "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, x);
  // The id is recorded even when no display was announced, so the destructor still ends the
  // server.
  if (x > 0) started_.push_back(x);
  if (display.empty()) {
    error_ = "Xvfb did not start";
    return;
  }
  ::setenv("DISPLAY", (":" + display).c_str(), 1);
  pid_t bus = -1;
  const std::string address =
      start_announcing({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, bus);
  if (bus > 0) started_.push_back(bus);
  if (address.empty()) {
    error_ = "dbus-daemon did not start";
    return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  // The window manager comes last because it needs DISPLAY; if it fails, the display and the bus
  // stay up, but ready() is false.
  start_window_manager();
}

void GuiSession::start_window_manager() {
  auto manager = vantoro::testing::start_window_manager("openbox", ::getenv("DISPLAY"));
  if (!manager) {
    error_ = manager.message();
    return;
  }
  started_.push_back(*manager);
}

GuiSession::~GuiSession() {
  // Reverse order ends the apps and the window manager before the bus and the X server they use.
  for (auto pid = started_.rbegin(); pid != started_.rend(); ++pid) end(*pid);
}

pid_t GuiSession::start(const std::vector<std::string>& arguments, const std::string& output_file,
                        const std::string& errors_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // O_APPEND adds each start's output to the same file; a new file is created with mode 0600.
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errors_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  auto argv = argv_of(arguments);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns an error number instead of setting errno; on failure nothing is tracked
  // and -1 is returned.
  if (spawned != 0) return -1;
  started_.push_back(pid);
  return pid;
}

std::string GuiSession::run(const std::vector<std::string>& arguments, int* exit_code) {
  int fds[2];
  if (::pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto argv = argv_of(arguments);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string output;
  char buffer[4096];
  ssize_t got;
  while (spawned == 0 && (got = ::read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, got);
  ::close(fds[0]);
  int status = 0;
  if (spawned == 0) ::waitpid(pid, &status, 0);
  // -1 when the spawn failed or the tool was ended by a signal.
  if (exit_code != nullptr) *exit_code = spawned == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

int GuiSession::wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  pid_t ended = 0;
  // waitpid with WNOHANG returns 0 while PID runs; its id once it has ended; -1 on error. Polling
  // stops at anything but 0, and -1 makes the result -1.
  eventually([&] { return (ended = ::waitpid(pid, &status, WNOHANG)) != 0; }, limit);
  if (ended != pid) return -1;
  // The reaped id is dropped, so the destructor does not signal an id the system may reuse.
  started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void GuiSession::end(pid_t pid) {
  const auto started = std::find(started_.begin(), started_.end(), pid);
  // Ids not started here, or already ended, are ignored.
  if (started == started_.end()) return;
  started_.erase(started);
  end_child(pid);
}

bool GuiSession::screenshot(const std::string& png_file) {
  int exit_code = -1;
  // "-window root" captures the whole screen; success is judged by the exit code only.
  run({"import", "-window", "root", png_file}, &exit_code);
  return exit_code == 0;
}

}  // namespace vantoro::testing
