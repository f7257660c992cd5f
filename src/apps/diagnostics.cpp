#include "apps/diagnostics.h"

namespace vantoro::apps {

std::vector<records::DetectedApp> scan_installed_apps() { return {}; }

}  // namespace vantoro::apps
