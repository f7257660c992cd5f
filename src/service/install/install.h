#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/registry.h"
#include "platform/service_control.h"
#include "service/install/install_settings.h"
#include "shared/result.h"

// Installing and removing the service with every trace it leaves, and switching the product's autostart
// (the service's start type and the machine-wide Run value of the desktop application) on and off. The
// forms without arguments act on the running program and the machine; the others take what tests vary.
namespace vantoro::service {

// Where the product is installed: the service executable's Windows path and its folder.
struct InstallTarget {
  Result<std::string> executable = make_error("");
  std::optional<std::string> install_dir;

  // The running program and its folder.
  static InstallTarget running();
};

// The service's configuration with START_TYPE, or the error of finding the executable.
Result<platform::ServiceConfig> build_service_info(std::uint32_t start_type, const InstallTarget& target);

// The change that gives an existing service every item of CONFIG but its account, which stays.
platform::ServiceConfigChange service_change_for(const platform::ServiceConfig& config);

// Creates the service or updates an existing one in place (keeping an on-demand start), sets its
// description, failure actions and access rights and the Run value to match. Progress goes to OUT.
Status install_service();
Status install_service(const InstallTarget& target, platform::Registry& registry, std::ostream& out,
                       const InstallSettings& settings);

// Stops the service when it runs and removes it. The result goes to OUT.
Status uninstall_service();
Status uninstall_service(std::ostream& out, const InstallSettings& settings);

// Removes the host keys, the URL-scheme key, the Run values and the users' product keys from the machine and
// every user hive, and the manifest folder. Every failure inside is ignored.
void uninstall_traces();
void uninstall_traces(platform::Registry& registry);

// Switches the service's start type (automatic or on demand) and the Run value together; a failure carries
// the reason. When the service cannot be changed, the Run values stay as they are.
Status set_service_autostart(bool enabled);
Status set_service_autostart(bool enabled, const InstallTarget& target, platform::Registry& registry);

// Removes every user's own Run value, then writes (ENABLED) or deletes the machine-wide one.
Status set_run_value(bool enabled, const std::optional<std::string>& install_dir,
                     platform::Registry& registry);

}  // namespace vantoro::service
