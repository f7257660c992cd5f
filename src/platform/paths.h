#pragma once

#include <string>
#include <string_view>

#include "shared/result.h"

// Where the Windows world lives on this machine. The system root holds one folder per drive letter: C:\ is
// <root>/C/. The drive Z:\ is this machine's own "/" (as Wine has it), so programs outside the root still
// have a Windows path. Named pipes live in <root>/pipe/, the registry hives in <root>/registry/.
namespace vantoro::platform {

// Environment variable that moves the system root; tests always point it at a fresh temporary folder.
inline constexpr std::string_view kSystemRootVariable = "VANTORO_SYSTEM_ROOT";
// The system root when the variable is not set.
inline constexpr std::string_view kDefaultSystemRoot = "/var/lib/vantoro/root";
// The drive that stands for this machine's own file system.
inline constexpr char kHostDrive = 'Z';

// The folder of the system's own tools; helper programs (sc.exe, ...) are started by their full path there,
// never found through a search path.
inline constexpr std::string_view kSystemToolsFolder = R"(C:\Windows\System32)";

// kSystemToolsFolder joined with FILE_NAME ("sc.exe" -> C:\Windows\System32\sc.exe).
std::string system_tool_path(std::string_view file_name);

// The system root, without a trailing "/".
std::string system_root();

// The path on this machine for a Windows path. Names below the drive that exist in another letter case are
// found as Windows would find them; names that do not exist yet are kept as written.
Result<std::string> host_path(std::string_view win_path);

// The Windows path for a path of this machine: under <root>/<letter>/ it is that drive, everything else is on
// Z:.
std::string windows_path_of(std::string_view host_path);

// The socket for a pipe name of the form \\.\pipe\<name>: <root>/pipe/<name>.
Result<std::string> pipe_host_path(std::string_view pipe_name);

// The folder of the registry hive files: <root>/registry.
std::string registry_host_dir();

}  // namespace vantoro::platform
