#pragma once

#include <cstdint>
#include <optional>

#include "shared/result.h"

// Windows error codes where a facility reports them as Windows does (the service manager, sc.exe), with the
// system's English message: "<message> (os error N)", the same form as every other platform error.
namespace vantoro::platform {

inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorCallNotImplemented = 120;
inline constexpr std::uint32_t kErrorBadFileType = 222;
inline constexpr std::uint32_t kErrorNoToken = 1008;
inline constexpr std::uint32_t kErrorInvalidServiceControl = 1052;
inline constexpr std::uint32_t kErrorServiceRequestTimeout = 1053;
inline constexpr std::uint32_t kErrorServiceAlreadyRunning = 1056;
inline constexpr std::uint32_t kErrorServiceDisabled = 1058;
inline constexpr std::uint32_t kErrorServiceDoesNotExist = 1060;
inline constexpr std::uint32_t kErrorServiceCannotAcceptControl = 1061;
inline constexpr std::uint32_t kErrorServiceNotActive = 1062;
inline constexpr std::uint32_t kErrorFailedServiceControllerConnect = 1063;
inline constexpr std::uint32_t kErrorProcessAborted = 1067;
inline constexpr std::uint32_t kErrorServiceMarkedForDelete = 1072;
inline constexpr std::uint32_t kErrorServiceExists = 1073;
inline constexpr std::uint32_t kErrorResourceNameNotFound = 1814;
inline constexpr std::uint32_t kErrorEvtInvalidQuery = 15001;
inline constexpr std::uint32_t kErrorEvtChannelNotFound = 15007;

// The system's message for CODE, without the code.
const char* win_error_message(std::uint32_t code);

// "<message> (os error CODE)".
Error win_error(std::uint32_t code);

// The code at the end of a platform error ("... (os error N)"), if it carries one.
std::optional<std::uint32_t> error_code(const Error& error);

}  // namespace vantoro::platform
