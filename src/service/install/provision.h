#pragma once

#include <optional>
#include <string>

#include "platform/registry.h"
#include "shared/result.h"

// The browsers' registration of the bridge as native-messaging host: the two manifests in the service's
// manifest folder and the host keys of Chrome, Edge, Brave and Firefox under HKEY_LOCAL_MACHINE.
namespace vantoro::service {

// True when the Chromium-family registration is in place: its manifest exists and the Chrome, Edge and Brave
// keys name it. False on every failure.
bool is_bridge_provisioned();
bool is_bridge_provisioned(platform::Registry& registry);

// Writes both manifests and the four host keys for the bridge beside the service, logging as it goes. Every
// step is tried, but a host's keys are registered only when its manifest was written; the first failure is
// returned, so that a caller who asked for the registration can tell the user why it is incomplete.
Status provision_native_messaging();
Status provision_native_messaging(platform::Registry& registry,
                                  const std::optional<std::string>& install_dir);

// The bridge executable of an installation: directly in INSTALL_DIR, else in its resources folder.
std::optional<std::string> find_bridge_executable(const std::string& install_dir);

}  // namespace vantoro::service
