#pragma once

#include "shared/result.h"

namespace vantoro::service {

// Makes C:\ProgramData\Vantoro, which holds the service log and the session flag beside the state folder,
// writable for the service's own account alone (on Windows: SYSTEM and Administrators full control, Users
// read), taking over a folder that another account made first.
Status secure_program_data_dir();

// Makes sure the service's state folder exists and is closed to everybody but the service's
// own account (on Windows: SYSTEM and the Administrators group). Every writer of a state file
// calls it first. Failures are logged, never reported: the caller writes (or fails) all the same.
void ensure_state_dir();

}  // namespace vantoro::service
