#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantoro::service {

inline constexpr std::string_view kLevelInfo = "INFO";
inline constexpr std::string_view kLevelError = "ERROR";

// The service's one log writer: every line goes to standard error and, once the log file is
// set up, is appended to C:\ProgramData\Vantoro\service.log. Never fails towards the caller.
void write_service_log(std::string_view level, std::string_view message);
inline void log_info(std::string_view message) { write_service_log(kLevelInfo, message); }
inline void log_error(std::string_view message) { write_service_log(kLevelError, message); }

// Sets up the log file once per process (later calls return at once) and writes the start banner.
void open_service_log();

// Moves the file at PATH to PATH + ".1" when it is larger than the rotation threshold.
void rotate_service_log(std::string_view path);

// "HH:MM:SS" of the UTC day for whole Unix seconds (negative counts as 0).
std::string time_of_day_text(std::int64_t unix_seconds);

}  // namespace vantoro::service
