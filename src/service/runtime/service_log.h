#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vantoro::service {

inline constexpr std::string_view kLevelInfo = "INFO";
inline constexpr std::string_view kLevelError = "ERROR";

// A log: every line goes to standard error and, once a file is set up, is appended to it. Never fails towards
// the caller. The service writes to one per process (below); tests make their own.
class ServiceLog {
 public:
  ServiceLog() = default;
  ServiceLog(const ServiceLog&) = delete;
  ServiceLog& operator=(const ServiceLog&) = delete;

  void write(std::string_view level, std::string_view message);

  // Sets up the file NAME in FOLDER, the folder the caller decided is the log's: rotates it when too large
  // and writes the start banner; every later line goes to that file through FOLDER, never looked up by name
  // again. Later calls for the same file return at once; another file (a test's fresh system root) is set up
  // anew.
  void open(platform::Folder folder, std::string_view name);
  // The same for the file at the Windows path PATH, making its folder first: for tests and tools, whose
  // folder nobody else can write to.
  void open(std::string_view path);

 private:
  struct File;
  std::atomic<std::shared_ptr<File>> file_;
};

// The process's log, at C:\ProgramData\Vantoro\service.log. Never destroyed, so lines written while the
// process ends stay safe.
ServiceLog& service_log();

void write_service_log(std::string_view level, std::string_view message);
inline void log_info(std::string_view message) { write_service_log(kLevelInfo, message); }
inline void log_error(std::string_view message) { write_service_log(kLevelError, message); }

// Sets up the process's log file in C:\ProgramData\Vantoro, the folder the start claimed (PROGRAM_DATA).
void open_service_log(platform::Folder program_data);
// The same by its path, for tests and tools.
void open_service_log();

// Moves the file at PATH to PATH + ".1" when it is larger than the rotation threshold.
void rotate_service_log(std::string_view path);

// The ERROR message for a link found at the place of the file NAME and kept aside as ASIDE_NAME.
std::string link_kept_aside_message(std::string_view name, std::string_view aside_name);

// "HH:MM:SS" of the UTC day for whole Unix seconds (negative counts as 0).
std::string time_of_day_text(std::int64_t unix_seconds);

}  // namespace vantoro::service
