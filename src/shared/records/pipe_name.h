#pragma once

#include <string_view>

namespace vantoro::records {

// The service's named pipe: the desktop application and the bridge open it for every request.
inline constexpr std::string_view kServicePipeName = R"(\\.\pipe\vantoro_ipc)";

}  // namespace vantoro::records
