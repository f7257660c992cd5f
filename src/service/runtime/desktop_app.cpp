/*
 * Starts, finds and ends the desktop application's processes, and bundles these behind one
 * DesktopApp object that lives for the whole process. A launch goes through ordered checks: an
 * application already running, its executable beside the service's own, a console session, that
 * session's user token, and only then a start as that user with the user's environment. A missing
 * user gives NoUser without a log line; the other failures are logged with the system error
 * number.
 */
#include "service/runtime/desktop_app.h"

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/session.h"
#include "platform/win_error.h"
#include "service/runtime/processes.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"

namespace vantoro::service {
namespace {

constexpr std::string_view kAutostartSwitch = "--autostart";

// "0" when the error carries no system code.
std::string error_number(const Error& error) {
  const auto code = platform::error_code(error);
  return code ? std::to_string(*code) : std::string("0");
}

}  // namespace

UiLaunch launch_ui_in_session(bool with_autostart) {
  // Any running instance ends the launch before anything is checked or logged.
  if (!running_ui_pids(snapshot_processes()).empty()) return UiLaunch::AlreadyRunning;
  const auto path = path_beside_exe(kAppExe);
  if (!path) return UiLaunch::Failed;
  if (!platform::file_info(*path).ok()) {
    log_error("UI-EXE nicht gefunden: " + *path);
    return UiLaunch::Failed;
  }
  const std::uint32_t session = platform::active_console_session_id();
  if (session == platform::kNoConsoleSession) return UiLaunch::NoUser;
  auto token = platform::query_user_token(session);
  if (!token.ok()) {
    // No token for the session counts as nobody signed in, like a missing console session, and is
    // not logged.
    if (platform::error_code(token.error()) == platform::kErrorNoToken) return UiLaunch::NoUser;
    log_error("WTSQueryUserToken fehlgeschlagen. GetLastError=" + error_number(token.error()));
    return UiLaunch::Failed;
  }
  log_info("UI nicht erreichbar. Starte vantoro.exe neu...");

  std::vector<std::string> args{*path};
  // The quoted command line is built only for the failure log; the start itself takes ARGS.
  std::string command_line = "\"" + *path + "\"";
  if (with_autostart) {
    args.emplace_back(kAutostartSwitch);
    command_line += " " + std::string(kAutostartSwitch);
  }
  auto started = platform::start_program_as_user(*token, *path, args, platform::user_environment(*token));
  if (!started.ok()) {
    log_error("CreateProcessAsUserW fehlgeschlagen. GetLastError=" + error_number(started.error()) +
              " cmd=" + command_line);
    return UiLaunch::Failed;
  }
  log_info("UI-Prozess im User-Kontext gestartet (PID=" + std::to_string(*started) + ").");
  return UiLaunch::Started;
}

void end_ui_process(std::uint32_t pid, std::uint32_t exit_code, std::chrono::milliseconds wait) {
  auto process = platform::Process::open(pid);
  // The image is checked before ending it, so a PID now used by another program is left alone.
  if (!process.ok() || !process_image_is(pid, kAppExe)) return;
  // It waits only when the end request succeeded; the outcome of the wait is ignored.
  if (process->terminate(exit_code).ok()) (void)process->wait_for_exit(wait);
}

DesktopApp& system_desktop_app() {
  class SystemDesktopApp final : public DesktopApp {
   public:
    std::vector<std::uint32_t> running_pids() override { return running_ui_pids(snapshot_processes()); }
    bool runs(std::uint32_t pid) override { return process_image_is(pid, kAppExe); }
    void end(std::uint32_t pid, std::uint32_t exit_code, std::chrono::milliseconds wait) override {
      end_ui_process(pid, exit_code, wait);
    }
    UiLaunch launch(bool with_autostart) override { return launch_ui_in_session(with_autostart); }
  };
  // Never destroyed: tasks left behind at the end may still use it.
  static SystemDesktopApp* const app = new SystemDesktopApp();
  return *app;
}

}  // namespace vantoro::service
