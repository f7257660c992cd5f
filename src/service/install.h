#pragma once

#include "shared/result.h"

namespace vantoro::service {

// Registers the service with the service manager. Not part of this build yet: always an error.
Status install_service();
// Removes the registry traces and the manifest folder; every failure inside is ignored.
void uninstall_traces();
// Removes the service from the service manager. Not part of this build yet: always an error.
Status uninstall_service();

}  // namespace vantoro::service
