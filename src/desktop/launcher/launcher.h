#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/core/console.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "shared/result.h"

// Makes sure the service runs and its pipe answers: through sc.exe when it is installed, else by starting the
// service program in its standalone mode. Every line goes to the console, tagged "[LAUNCHER] " or
// "[WATCHDOG] "; nothing here fails towards the user.
namespace vantoro::desktop::launcher {

inline constexpr std::string_view kServiceName = "VantoroService";
inline constexpr std::string_view kServiceProgram = "vantoro-service.exe";
inline constexpr std::string_view kStandaloneSwitch = "--standalone";

// What "sc query" says of the service.
enum class ServiceState { QueryFailed, Stopped, StopPending, Running };

// The state an sc query ended in: the first of "RUNNING", "START_PENDING" (both Running), "STOP_PENDING",
// "STOPPED" found in OUTPUT decides; without any, exit code 0 counts as Stopped and anything else as failed.
ServiceState classify_sc_query(int exit_code, std::string_view output);

// Whether a focus session or lesson runs: written by the enforcer, read by the watchdog without a lock.
inline std::atomic<bool> session_active_flag{false};

struct LauncherSettings {
  std::chrono::seconds pipe_wait_limit{15};           // counted in whole seconds
  std::chrono::milliseconds pipe_probe_pause{500};    // between two probes of the wait
  std::chrono::milliseconds watchdog_period{30'000};  // slept before every check
};

// What the launcher does to the computer; the service's own implementation is system_launcher.h, tests script
// one.
class LauncherSystem {
 public:
  virtual ~LauncherSystem() = default;
  // Runs sc.exe with ARGS (without the program) to its end, both streams captured as they came.
  virtual Result<platform::ProgramRun> run_sc(const std::vector<std::string>& args) = 0;
  // Opens the service's pipe once and closes it again.
  virtual bool probe_pipe() = 0;
  // The running program's full path.
  virtual Result<std::string> executable_path() = 0;
  virtual bool file_exists(std::string_view path) = 0;
  // ShellExecuteW with the verb "runas": above 32 when the program was started, else the failure's code.
  virtual std::intptr_t run_elevated(std::string_view program, std::string_view parameters) = 0;
  // Runs BODY on a new detached thread; false when no thread could be made.
  virtual bool spawn_detached(std::function<void()> body) = 0;
  // Keeps LINE in the app's log file, out of the terminal.
  virtual void keep_in_log(std::string_view line) = 0;
};

struct ServiceLauncher {
  LauncherSystem& system;
  platform::Clock& clock;
  Console& console;
  LauncherSettings settings{};
};

// "sc query VantoroService", its output printed; QueryFailed when sc.exe does not start. The output of a
// query that names no state (the service is not registered) goes to the log file only: in the standalone
// layout it comes at every start and reads like a fault.
ServiceState query_service_state(ServiceLauncher& launcher);
// "sc start VantoroService", without waiting for the service.
void start_service(ServiceLauncher& launcher);
// "sc stop VantoroService"; a failure whose following query says Stopped counts as success.
Status stop_service(ServiceLauncher& launcher);
// Whether the service manager knows the service ("sc queryex VantoroService type= service" ends with 0).
bool service_installed(ServiceLauncher& launcher);

// Probes the pipe every pause until it answers (true) or the limit has passed (false).
bool pipe_wait(ServiceLauncher& launcher);

// Starts PROGRAM with "--standalone" through the elevation prompt and waits for the pipe.
void start_service_elevated(ServiceLauncher& launcher, std::string_view program);

// Brings up a service whose pipe does not answer, the way this layout runs it: through the service manager
// when it knows the service (sc start unless it runs, then the pipe wait; registered but not running, a wait
// for its recovery), else the standalone program beside this one. A start that cannot be made (no program
// found, elevation declined) is not waited for.
void bring_up_service(ServiceLauncher& launcher);

// Once per logon session, at start: the service brought up, then the watchdog on a thread of its own (reading
// SESSION_ACTIVE).
void ensure_service_running(ServiceLauncher& launcher, const std::atomic<bool>& session_active);

// For commands that need the service now: true when the pipe answers at the end.
bool wait_for_service_pipe(ServiceLauncher& launcher);

// One check of the watchdog: the service is revived only while SESSION_ACTIVE is set.
void watchdog_check(ServiceLauncher& launcher, const std::atomic<bool>& session_active);

// A check after every period, for the life of the process (or until STOP is set, for tests).
void run_service_watchdog(ServiceLauncher& launcher, const std::atomic<bool>& session_active,
                          const std::atomic<bool>* stop = nullptr);

}  // namespace vantoro::desktop::launcher
