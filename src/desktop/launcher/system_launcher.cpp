#include "desktop/launcher/system_launcher.h"

#include <system_error>
#include <thread>

#include "desktop/core/ui_log.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shell.h"

namespace vantoro::desktop::launcher {

Result<platform::ProgramRun> SystemLauncher::run_sc(const std::vector<std::string>& args) {
  const std::string sc = platform::system_tool_path("sc.exe");
  std::vector<std::string> command_line{sc};
  command_line.insert(command_line.end(), args.begin(), args.end());
  return platform::run_program(sc, command_line);
}

bool SystemLauncher::probe_pipe() { return probe_service_pipe(opener_); }

Result<std::string> SystemLauncher::executable_path() { return platform::current_executable_path(); }

bool SystemLauncher::file_exists(std::string_view path) { return platform::path_exists(path); }

std::intptr_t SystemLauncher::run_elevated(std::string_view program, std::string_view parameters) {
  return platform::shell_execute_runas(program, parameters);
}

bool SystemLauncher::spawn_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void SystemLauncher::keep_in_log(std::string_view line) {
  // A line the log cannot take is lost; it only explains what the terminal already says. This may run on the
  // main thread before the window opens: the wait for the log's turn is short, and the line goes in without
  // it.
  (void)append_ui_log(platform::system_clock(), line);
}

}  // namespace vantoro::desktop::launcher
