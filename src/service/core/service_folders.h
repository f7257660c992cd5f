#pragma once

#include "shared/result.h"

namespace vantoro::service {

// Before anything at start reads or writes in C:\ProgramData\Vantoro: makes the folder the service's, sets
// aside what another account put at the names of the service's files and folders there, opens the desktop
// app's two log files to users, then opens the service log there and logs what was set aside or failed. Fails
// when the folder cannot be made the service's: then nothing is read or written there, the service log
// included (its lines go to standard error only), and the start must end.
Status secure_folders_and_open_log();

}  // namespace vantoro::service
