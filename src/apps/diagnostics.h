#pragma once

#include <vector>

#include "shared/records/ipc_response.h"

namespace vantoro::apps {

// The installed applications a focus profile can list, found by a full scan that runs to its
// end (seconds). A source that fails is skipped inside. The discovery is not part of this
// build yet, so the list is empty.
std::vector<records::DetectedApp> scan_installed_apps();

}  // namespace vantoro::apps
