// The product's autostart: the service's start type and the desktop application's Run value, moved together.
#include "platform/win_error.h"
#include "platform/winpath.h"
#include "service/install/install.h"
#include "service/runtime/settings.h"

namespace vantoro::service {
namespace {

// A user's own Run value would start a second desktop application or keep one the machine switched off.
void remove_user_run_values(platform::Registry& registry) {
  // Lists the user hives under HKEY_USERS. If the listing fails, no user values are removed and
  // set_run_value still continues.
  auto users = registry.subkeys(kUsersRoot);
  if (!users) return;
  for (const std::string& user : *users) {
    const std::string run_key = platform::win_join(platform::win_join(kUsersRoot, user), kRunKey);
    // Only hives that have a Run key are touched, and a failed delete there is ignored.
    if (registry.key_exists(run_key)) (void)registry.delete_value(run_key, kRunValueName);
  }
}

bool is_not_found(const Error& error) { return platform::error_code(error) == platform::kErrorFileNotFound; }

}  // namespace

Status set_run_value(bool enabled, const std::optional<std::string>& install_dir,
                     platform::Registry& registry) {
  // User values are removed first, both when enabling and when disabling, even if a later step
  // fails.
  remove_user_run_values(registry);
  const std::string machine_run = platform::win_join(kMachineRoot, kRunKey);
  // The machine Run key is created when missing. A failure is returned before anything is written.
  if (auto opened = registry.create_key(machine_run); !opened) return opened;
  if (enabled) {
    if (!install_dir) return make_error("Installationsverzeichnis nicht gefunden");
    // The executable path is quoted so blanks survive. For C:\Program Files\Vantoro this gives
    // "C:\Program Files\Vantoro\vantoro.exe" --autostart.
    const std::string command =
        "\"" + platform::win_join(*install_dir, kAppExe) + "\" " + std::string(kAutostartArgument);
    return registry.set_value(machine_run, kRunValueName, platform::RegValue::sz(command));
  }
  auto deleted = registry.delete_value(machine_run, kRunValueName);
  // Deleting a value that is already absent counts as success.
  if (!deleted && !is_not_found(deleted.error())) return deleted;
  return {};
}

Status set_service_autostart(bool enabled, const InstallTarget& target, platform::Registry& registry) {
  if (!platform::query_service_config(kServiceName)) return make_error(std::string(kServiceManagerError));
  // The binary path, type, dependencies and display name are rewritten from build_service_info as
  // well, not only the start type.
  auto config =
      build_service_info(enabled ? platform::kServiceAutoStart : platform::kServiceDemandStart, target);
  if (!config) return config.error();
  if (!platform::change_service_config(kServiceName, service_change_for(*config)))
    return make_error(std::string(kServiceManagerError));
  return set_run_value(enabled, target.install_dir, registry);
}

Status set_service_autostart(bool enabled) {
  // Acts on the running program's location and the machine registry.
  return set_service_autostart(enabled, InstallTarget::running(), platform::system_registry());
}

}  // namespace vantoro::service
