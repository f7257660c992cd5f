#pragma once

#include <string_view>

// Names the service and the desktop application both use, so that each is written once.
namespace vantoro::records {

// The service's named pipe: the desktop application and the bridge open it for every request.
inline constexpr std::string_view kServicePipeName = R"(\\.\pipe\vantoro_ipc)";

// The service's folder for everything it keeps.
inline constexpr std::string_view kProgramDataDir = R"(C:\ProgramData\Vantoro)";

// The desktop application's log and its one older generation, in the service's folder: the application
// writes them as the signed-in user, and the service keeps both open to users.
inline constexpr std::string_view kUiLogFolder = kProgramDataDir;
inline constexpr std::string_view kUiLogPath = R"(C:\ProgramData\Vantoro\ui.log)";
inline constexpr std::string_view kUiLogOlderPath = R"(C:\ProgramData\Vantoro\ui.log.1)";
static_assert(kUiLogPath.starts_with(kUiLogFolder) && kUiLogOlderPath.starts_with(kUiLogPath));

}  // namespace vantoro::records
