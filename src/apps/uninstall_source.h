#pragma once

#include <vector>

#include "apps/evidence.h"
#include "platform/registry.h"

namespace vantoro::apps {

// The "Registry" source: one evidence per subkey of the Uninstall keys (64-bit and 32-bit machine-wide, then
// the user's), with its DisplayName, InstallLocation, DisplayIcon (its executable, when it names one) and
// UninstallString. What cannot be read is passed over silently.
std::vector<AppEvidence> scan_uninstall_source(platform::Registry& registry);

}  // namespace vantoro::apps
