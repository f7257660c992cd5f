#pragma once

namespace vantoro::service {

// Before anything at start reads or writes in C:\ProgramData\Vantoro: makes the folder the service's, sets
// aside what another account put at the names of the service's files and folders there, opens the desktop
// app's two log files to users, then opens the service log there and logs what was set aside or failed.
void secure_folders_and_open_log();

}  // namespace vantoro::service
