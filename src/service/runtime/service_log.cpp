#include "service/runtime/service_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "service/runtime/settings.h"

namespace vantoro::service {
namespace {

// The log file's path, set once; never freed, so lines written while the process ends stay safe.
std::atomic<const std::string*> log_path{nullptr};
std::atomic<std::uint64_t> file_writes{0};

std::int64_t wall_unix_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string two_digits(std::int64_t value) {
  return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string time_of_day_text(std::int64_t unix_seconds) {
  constexpr std::int64_t kDay = 86'400;
  constexpr std::int64_t kHour = 3'600;
  constexpr std::int64_t kMinute = 60;
  const std::int64_t of_day = unix_seconds < 0 ? 0 : unix_seconds % kDay;
  return two_digits(of_day / kHour) + ":" + two_digits(of_day % kHour / kMinute) + ":" +
         two_digits(of_day % kMinute);
}

void write_service_log(std::string_view level, std::string_view message) {
  std::string line = "[SERVICE][";
  line.append(level).append("] ").append(message).append("\n");
  std::fwrite(line.data(), 1, line.size(), stderr);

  const std::string* path = log_path.load();
  if (path == nullptr) return;
  if (file_writes.fetch_add(1) % kLogSizeCheckEvery == 0) rotate_service_log(*path);
  std::string file_line = "[" + time_of_day_text(wall_unix_seconds()) + "][";
  file_line.append(level).append("] ").append(message).append("\n");
  (void)platform::append_file(*path, file_line);
}

void rotate_service_log(std::string_view path) {
  auto info = platform::file_info(path);
  if (!info.ok() || info->size <= kLogRotateBytes) return;
  const std::string rotated = std::string(path) + ".1";
  (void)platform::remove_file(rotated);
  (void)platform::rename_file(path, rotated);
}

void open_service_log() {
  if (log_path.load() != nullptr) return;
  (void)platform::create_directories(kProgramDataDir);
  auto* path = new std::string(platform::win_join(kProgramDataDir, kServiceLogName));
  rotate_service_log(*path);
  const std::string* expected = nullptr;
  if (!log_path.compare_exchange_strong(expected, path)) {
    delete path;
    return;
  }
  const std::string banner = "\n[" + time_of_day_text(wall_unix_seconds()) + "] === Service gestartet (PID " +
                             std::to_string(platform::current_process_id()) + ") ===\n";
  (void)platform::append_file(*path, banner);
}

}  // namespace vantoro::service
