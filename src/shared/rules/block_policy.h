#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace vantoro::rules {

// Programs that no app rule may block: the Windows shell and system programs, terminals, the
// web-view runtime and this system's own three programs. Lower case with ".exe", compared byte
// for byte. The installed-app discovery leaves the same names out of what it offers.
inline constexpr std::array<std::string_view, 27> kProtectedExecutables = {
    "dwm.exe",
    "cmd.exe",
    "pwsh.exe",
    "vantoro.exe",
    "consent.exe",
    "lockapp.exe",
    "taskmgr.exe",
    "dllhost.exe",
    "explorer.exe",
    "onedrive.exe",
    "rundll32.exe",
    "searchapp.exe",
    "shellhost.exe",
    "searchhost.exe",
    "pickerhost.exe",
    "powershell.exe",
    "textinputhost.exe",
    "vantoro-bridge.exe",
    "systemsettings.exe",
    "msedgewebview2.exe",
    "vantoro-service.exe",
    "windowsterminal.exe",
    "credentialuibroker.exe",
    "shellexperiencehost.exe",
    "applicationframehost.exe",
    "startmenuexperiencehost.exe",
    "systemsettingsadminflows.exe",
};

// True when EXE is one of the protected executables (exact bytes, case matters).
bool is_protected_executable(std::string_view exe);

// Whether the program EXE (a lower-case executable file name) is blocked under a session's app
// rule. Only the exact mode "blocklist" blocks the listed names; every other mode text acts as an
// allowlist and blocks what is not listed. Protected programs are never blocked. Allocates nothing.
bool should_block_process(std::string_view mode, std::span<const std::string> app_list, std::string_view exe);

}  // namespace vantoro::rules
