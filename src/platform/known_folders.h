#pragma once

#include <string>

#include "shared/result.h"

// The user's known folders (SHGetKnownFolderPath) as Windows paths.
//
// On this machine: the variables APPDATA and LOCALAPPDATA when set, else the profile folder of the login
// under the system root's C:\Users.
namespace vantoro::platform {

enum class KnownFolder {
  RoamingAppData,  // C:\Users\<login>\AppData\Roaming
  LocalAppData,    // C:\Users\<login>\AppData\Local
};

Result<std::string> known_folder_path(KnownFolder folder);

}  // namespace vantoro::platform
