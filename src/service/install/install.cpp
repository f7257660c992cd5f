#include "service/install/install.h"

#include <iostream>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "service/runtime/processes.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "service/runtime/state_dir.h"

namespace vantoro::service {
namespace {

constexpr std::string_view kInstallPrefix = "[INSTALL] ";

Error service_manager_error() { return make_error(std::string(kServiceManagerError)); }

Status scm_step(const Status& step) {
  if (!step) return service_manager_error();
  return {};
}

platform::FailureActions restart_actions() {
  platform::FailureActions actions;
  actions.reset_period_s = kFailureResetSeconds;
  for (std::uint32_t delay : kRestartDelaysMs) actions.actions.push_back({platform::kActionRestart, delay});
  return actions;
}

// Whether create_or_update made the service or changed one that was there: a failed install takes back only
// what it made.
enum class Placed { Created, Updated };

// Creates the service or changes the existing one, retried while an old entry is still on its way out.
Result<Placed> create_or_update(const platform::ServiceConfig& config, std::ostream& out,
                                const InstallSettings& settings) {
  Status last = service_manager_error();
  for (int attempt = 1; attempt <= settings.attempts; ++attempt) {
    if (platform::query_service_config(kServiceName)) {
      last = scm_step(platform::change_service_config(kServiceName, service_change_for(config)));
      if (last) {
        out << kInstallPrefix << "Bestehender Service aktualisiert (Versuch " << attempt << ")." << std::endl;
        return Placed::Updated;
      }
    } else {
      last = scm_step(platform::create_service(kServiceName, config));
      if (last) return Placed::Created;
    }
    if (attempt < settings.attempts) settings.clock->sleep_for(settings.attempt_pause);
  }
  return last.error();
}

// Who may do what with the service. Run through the system's own sc.exe by its full path; whether it ran
// is not looked at.
void apply_service_security() {
  const std::string sc = platform::system_tool_path(kScExe);
  (void)platform::run_program(sc, {sc, "sdset", std::string(kServiceName), std::string(kServiceSecurity)});
}

}  // namespace

platform::ServiceConfigChange service_change_for(const platform::ServiceConfig& config) {
  platform::ServiceConfigChange change;
  change.service_type = config.service_type;
  change.start_type = config.start_type;
  change.error_control = config.error_control;
  change.binary_path = config.binary_path;
  change.load_order_group = config.load_order_group;
  change.dependencies = config.dependencies;
  change.display_name = config.display_name;
  return change;
}

InstallTarget InstallTarget::running() {
  return InstallTarget{platform::current_executable_path(), service::install_dir()};
}

Result<platform::ServiceConfig> build_service_info(std::uint32_t start_type, const InstallTarget& target) {
  if (!target.executable) return target.executable.error();
  const std::string& exe = *target.executable;
  platform::ServiceConfig config;
  config.service_type = platform::kServiceWin32OwnProcess;
  config.start_type = start_type;
  config.error_control = platform::kServiceErrorNormal;
  // A path with blanks stays one path only when quoted; unquoted, the system would try its prefixes first.
  config.binary_path = exe.find(' ') == std::string::npos ? exe : "\"" + exe + "\"";
  config.dependencies = {std::string(kServiceDependency)};
  config.display_name = std::string(kServiceDisplayName);
  return config;
}

Status install_service(const InstallTarget& target, platform::Registry& registry, std::ostream& out,
                       const InstallSettings& settings) {
  auto existing = platform::query_service_config(kServiceName);
  const bool on_demand = existing && existing->start_type == platform::kServiceDemandStart;
  const std::uint32_t start_type = on_demand ? platform::kServiceDemandStart : platform::kServiceAutoStart;
  auto config = build_service_info(start_type, target);
  if (!config) return config.error();
  // The log and the session flag lie there, beside the state folder: what users could put in their place
  // the service would write to. Taken before anything is registered, so a failure leaves nothing behind.
  KeptFolder secured = take_program_data_dir();
  for (const std::string& line : secured.errors) log_error(line);
  if (!secured.ready) return secured.ready;

  auto placed = create_or_update(*config, out, settings);
  // What this run added goes again when a later step fails: a failed install leaves nothing of its own.
  // Whether it created the service only the create tells: the first look above fails for a busy manager or an
  // unreadable entry too, and the service may be registered after it.
  const bool created = placed && *placed == Placed::Created;
  auto take_back = [&](Status failed) {
    if (created) (void)platform::delete_service(kServiceName);
    if (secured.made) (void)platform::remove_file(kProgramDataDir);  // only while it is still empty
    return failed;
  };
  if (!placed) return take_back(placed.error());
  for (const Status& step : {platform::set_service_description(kServiceName, kServiceDescription),
                             platform::set_service_failure_actions(kServiceName, restart_actions()),
                             platform::set_service_failure_actions_flag(kServiceName, true)}) {
    if (!step) return take_back(service_manager_error());
  }
  apply_service_security();
  if (auto run = set_run_value(!on_demand, target.install_dir, registry); !run) return take_back(run);
  out << kInstallPrefix << "Service '" << kServiceName << "' erfolgreich installiert." << std::endl;
  return {};
}

Status install_service() {
  return install_service(InstallTarget::running(), platform::system_registry(), std::cout, InstallSettings{});
}

Status uninstall_service(std::ostream& out, const InstallSettings& settings) {
  if (!platform::query_service_config(kServiceName)) return service_manager_error();
  auto status = platform::query_service_status(kServiceName);
  if (!status) return service_manager_error();
  if (status->current_state != platform::kServiceStopped) {
    (void)platform::control_service(kServiceName, platform::kControlStop);
    settings.clock->sleep_for(settings.stop_wait);
  }
  if (auto deleted = scm_step(platform::delete_service(kServiceName)); !deleted) return deleted;
  out << kInstallPrefix << "Service '" << kServiceName << "' erfolgreich deinstalliert." << std::endl;
  return {};
}

Status uninstall_service() { return uninstall_service(std::cout, InstallSettings{}); }

}  // namespace vantoro::service
