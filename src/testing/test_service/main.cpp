// A service program for tests of the service manager. Its command line (the service's ImagePath) is
//   test-service.exe <service name> <log file> [<exit code on stop>]
// It reports Start Pending, then Running (accepting stop, shutdown, power, session, preshutdown and
// time-change controls, and the console display setting), appends every control it gets to the log file as
// "<control> <event type> <session id> <setting value> <setting guid or ->" and answers it, ends with Stopped
// on Stop or Shutdown, and ends abruptly (a crash) on the user-defined control 200.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/files.h"
#include "platform/service_host.h"

namespace {

namespace p = vantoro::platform;

constexpr std::uint32_t kAccepted = 0x3C5;
constexpr std::uint32_t kCrashControl = 200;
constexpr std::uint32_t kStartWaitHintMs = 30000;

std::mutex g_mutex;
std::condition_variable g_stopped;
bool g_stop = false;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string name = argv[1];
  const std::string log = argv[2];
  const std::uint32_t exit_code = argc > 3 ? static_cast<std::uint32_t>(std::atoi(argv[3])) : 0;

  auto run = p::run_service_dispatcher(name, [&](const std::vector<std::string>& args) {
    (void)p::append_file(log, "main " + std::to_string(args.size()) + "\n");
    auto handle = p::register_service_control_handler(
        name, [&](std::uint32_t control, std::uint32_t event, const p::ControlData& data) -> std::uint32_t {
          (void)p::append_file(
              log, std::to_string(control) + " " + std::to_string(event) + " " +
                       std::to_string(data.session_id) + " " + std::to_string(data.power_setting_value) +
                       " " + (data.power_setting_guid.empty() ? "-" : data.power_setting_guid) + "\n");
          if (control == kCrashControl) std::_Exit(3);
          if (control == p::kControlStop || control == p::kControlShutdown) {
            std::lock_guard lock(g_mutex);
            g_stop = true;
            g_stopped.notify_all();
          }
          const bool known = control == p::kControlStop || control == p::kControlShutdown ||
                             control == p::kControlInterrogate || control == p::kControlPowerEvent ||
                             control == p::kControlSessionChange || control == p::kControlTimeChange ||
                             control == p::kControlPreshutdown;
          return known ? 0u : 120u;
        });
    if (!handle) return;
    p::ServiceStatus status;
    status.current_state = p::kServiceStartPending;
    status.check_point = 1;
    status.wait_hint_ms = kStartWaitHintMs;
    (void)p::set_service_status(*handle, status);
    status = {};
    status.current_state = p::kServiceRunning;
    status.controls_accepted = kAccepted;
    (void)p::set_service_status(*handle, status);
    (void)p::register_power_setting_notification(*handle, p::kConsoleDisplayStateGuid);
    {
      std::unique_lock lock(g_mutex);
      g_stopped.wait(lock, [] { return g_stop; });
    }
    status = {};
    status.current_state = p::kServiceStopped;
    status.win32_exit_code = exit_code;
    (void)p::set_service_status(*handle, status);
  });
  if (!run) {
    std::fprintf(stderr, "%s\n", run.message().c_str());
    return 1;
  }
  return 0;
}
