#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vantoro::testing {

// A desktop session of its own for one GUI test: a virtual X display (Xvfb), a window manager (openbox) and a
// session bus (dbus-daemon). DISPLAY and DBUS_SESSION_BUS_ADDRESS are set in this process for its life, so
// programs it starts join the session. Everything it started is ended by process id at its end.
class GuiSession {
 public:
  GuiSession();
  ~GuiSession();
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

  // Whether the session came up; the reason otherwise.
  bool ready() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Starts ARGUMENTS[0] (found through PATH when it has no "/") with its output and errors to the files.
  pid_t start(const std::vector<std::string>& arguments, const std::string& output_file = "/dev/null",
              const std::string& errors_file = "/dev/null");
  // Runs a tool to its end and gives its standard output ("" when it failed to start).
  std::string run(const std::vector<std::string>& arguments, int* exit_code = nullptr);
  // Waits up to LIMIT for PID (started here) to end: its exit code, -1 when it did not end or was killed.
  int wait_for_exit(pid_t pid, std::chrono::milliseconds limit);
  // Ends PID (started here): SIGTERM, then SIGKILL after a grace period.
  void end(pid_t pid);

  // The whole screen as a PNG file.
  bool screenshot(const std::string& png_file);

 private:
  void start_window_manager();

  std::string error_;
  std::vector<pid_t> started_;
};

}  // namespace vantoro::testing
