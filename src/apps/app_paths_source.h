#pragma once

#include <vector>

#include "apps/evidence.h"
#include "platform/registry.h"

namespace vantoro::apps {

// The "App Paths" source: one evidence per registered application path (64-bit and 32-bit machine-wide,
// then the user's), named after its subkey, with the executable of its default value and the folder of its
// "Path" value. What cannot be read is passed over silently.
std::vector<AppEvidence> scan_app_paths_source(platform::Registry& registry);

}  // namespace vantoro::apps
