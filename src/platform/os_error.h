#pragma once

#include <string_view>

#include "shared/result.h"

namespace vantoro::platform {

// An operating-system failure as the system reports it: its message followed by " (os error N)".
Error os_error(int code);

// The same, with what was being done in front: "<context>: <message> (os error N)".
Error os_error(std::string_view context, int code);

// Whether ERROR (made by os_error) says that a file or a folder on its path is not there: here ENOENT and
// ENOTDIR; on Windows ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_DRIVE, ERROR_BAD_NETPATH and
// ERROR_BAD_NET_NAME.
bool is_not_found(const Error& error);

// Whether ERROR (made by os_error) says that something is at a name already: here EEXIST; on Windows
// ERROR_ALREADY_EXISTS and ERROR_FILE_EXISTS.
bool is_already_there(const Error& error);

}  // namespace vantoro::platform
