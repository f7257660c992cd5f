#include "service/core/command_line.h"

#include <cstdio>
#include <iostream>
#include <string_view>

#include "platform/crash_report.h"
#include "service/core/run_settings.h"
#include "service/core/service_folders.h"
#include "service/install/install.h"
#include "service/install/provision.h"
#include "service/presence/reconcile.h"
#include "service/runtime/service_log.h"
#include "service/sync/telemetry.h"

namespace vantoro::service {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

int run_install() {
  const Status installed = install_service();
  if (!installed) {
    // Nothing is provisioned for an install that failed: its folder may not be the service's.
    std::cerr << "[INSTALL] Fehler: " << installed.message() << "\n";
    return kExitFailed;
  }
  (void)provision_native_messaging();
  return kExitOk;
}

int run_uninstall() {
  uninstall_traces();
  const Status removed = uninstall_service();
  if (removed.ok()) return kExitOk;
  std::cerr << "[INSTALL] Fehler: " << removed.message() << "\n";
  return kExitFailed;
}

int run_clean_stop() {
  const Status marked = mark_clean_stop();
  if (marked.ok()) return kExitOk;
  std::cerr << "[persist] Clean-Stop-Marke nicht geschrieben: " << marked.message() << "\n";
  return kExitFailed;
}

}  // namespace

int run_standalone(const ServiceSettings& settings, const UpdateSettings& update,
                   const BackendSettings& backend, const HeartbeatSettings& heartbeat) {
  // Nothing tells a standalone service to stop while it serves; the sender ends its work however it ends.
  auto [stop_sender, stop_receiver] = make_stop_signal();
  ServiceContext context;
  context.runtime = TaskRuntime::create();
  context.telemetry = std::make_shared<TelemetryState>();
  context.heartbeat_wake = std::make_shared<WakeSignal>();
  context.settings = settings;
  context.update = update;
  context.backend = backend;
  context.heartbeat = heartbeat;
  if (Status secured = secure_folders_and_open_log(); !secured) {
    log_error("Service-Fehler: " + secured.message());
    return kExitFailed;
  }
  context.ledger = reconcile_at_start(platform::system_clock(), platform::system_registry(), settings.start);
  // A service that could not claim its pipe has failed, and says so in its exit code.
  const bool served = run_service(stop_receiver, context) == ServeOutcome::StopRequested;
  end_background_work(stop_sender, context);
  return served ? kExitOk : kExitFailed;
}

int run_command_line(int argc, char** argv) {
  // Kept for the life of the process; its end flushes what is still queued.
  const platform::CrashReporter crash_reports(
      platform::CrashReportSettings{std::string(kCrashReportDsn), std::string(kCrashReportRelease),
                                    std::string(kCrashReportEnvironment), kCrashReportSampleRate,
                                    kCrashReportBreadcrumbs},
      nullptr);
  const std::string_view first = argc > 1 ? std::string_view(argv[1]) : std::string_view();
  if (argc <= 1) return run_under_service_manager();
  if (first == "--install") return run_install();
  if (first == "--uninstall") return run_uninstall();
  if (first == "--clean-stop") return run_clean_stop();
  if (first == "--standalone") {
    auto settings = run_settings();
    if (!settings) {
      std::cerr << settings.message() << "\n";
      return kExitFailed;
    }
    return run_standalone(settings->service, settings->update, settings->backend, settings->heartbeat);
  }
  std::cerr << "Unbekanntes Argument: " << first
            << ". Verwende --install, --uninstall, --clean-stop oder --standalone.\n";
  return kExitFailed;
}

}  // namespace vantoro::service
