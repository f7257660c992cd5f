/*
 * The application scan returns an empty list, whatever is installed.
 */
#include "service/installed_apps.h"

namespace vantoro::service {

std::vector<records::DetectedApp> scan_installed_apps() { return {}; }

}  // namespace vantoro::service
