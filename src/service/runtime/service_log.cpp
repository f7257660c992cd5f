#include "service/runtime/service_log.h"

#include <chrono>
#include <cstdio>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "service/runtime/settings.h"

namespace vantoro::service {
namespace {

std::int64_t wall_unix_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string two_digits(std::int64_t value) {
  return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

std::string file_line(std::string_view level, std::string_view message) {
  std::string line = "[" + time_of_day_text(wall_unix_seconds()) + "][";
  line.append(level).append("] ").append(message).append("\n");
  return line;
}

// The append never goes through a link at the log's place (platform/files.h). A link found there is kept
// aside, and the log says so in the new file; nothing here logs through the log itself.
void append_to_file(const std::string& path, std::string_view text) {
  if (platform::append_file(path, text)) return;
  auto info = platform::file_info(path);
  if (!info || info->kind != platform::FileKind::Link) return;
  if (!platform::rename_file(path, path + std::string(kCorruptSuffix))) return;
  const std::string note = link_kept_aside_message(platform::win_file_name(path));
  std::fputs(("[SERVICE][ERROR] " + note + "\n").c_str(), stderr);
  (void)platform::append_file(path, file_line(kLevelError, note) + std::string(text));
}

}  // namespace

std::string link_kept_aside_message(std::string_view name) {
  return "[persist] An der Stelle von " + std::string(name) + " lag eine Verknüpfung; sie wurde als " +
         std::string(name) + std::string(kCorruptSuffix) + " beiseitegelegt.";
}

struct ServiceLog::File {
  std::string path;
  // Where PATH lies on this machine: what tells one file from another.
  std::string host_path;
  std::atomic<std::uint64_t> writes{0};
};

std::string time_of_day_text(std::int64_t unix_seconds) {
  constexpr std::int64_t kDay = 86'400;
  constexpr std::int64_t kHour = 3'600;
  constexpr std::int64_t kMinute = 60;
  const std::int64_t of_day = unix_seconds < 0 ? 0 : unix_seconds % kDay;
  return two_digits(of_day / kHour) + ":" + two_digits(of_day % kHour / kMinute) + ":" +
         two_digits(of_day % kMinute);
}

void ServiceLog::write(std::string_view level, std::string_view message) {
  std::string line = "[SERVICE][";
  line.append(level).append("] ").append(message).append("\n");
  std::fwrite(line.data(), 1, line.size(), stderr);

  const std::shared_ptr<File> file = file_.load();
  if (!file) return;
  if (file->writes.fetch_add(1) % kLogSizeCheckEvery == 0) rotate_service_log(file->path);
  append_to_file(file->path, file_line(level, message));
}

void ServiceLog::open(std::string_view path) {
  auto file = std::make_shared<File>();
  file->path = std::string(path);
  file->host_path = platform::host_path(path).value_or(file->path);
  std::shared_ptr<File> current = file_.load();
  if (current && current->host_path == file->host_path) return;
  if (auto folder = platform::win_parent(path)) (void)platform::create_directories(*folder);
  rotate_service_log(path);
  if (!file_.compare_exchange_strong(current, file)) return;  // another thread set up a file meanwhile
  const std::string banner = "\n[" + time_of_day_text(wall_unix_seconds()) + "] === Service gestartet (PID " +
                             std::to_string(platform::current_process_id()) + ") ===\n";
  append_to_file(file->path, banner);
}

ServiceLog& service_log() {
  static ServiceLog* const log = new ServiceLog();
  return *log;
}

void write_service_log(std::string_view level, std::string_view message) {
  service_log().write(level, message);
}

void open_service_log() { service_log().open(platform::win_join(kProgramDataDir, kServiceLogName)); }

void rotate_service_log(std::string_view path) {
  auto info = platform::file_info(path);
  if (!info.ok() || info->size <= kLogRotateBytes) return;
  const std::string rotated = std::string(path) + ".1";
  (void)platform::remove_file(rotated);
  (void)platform::rename_file(path, rotated);
}

}  // namespace vantoro::service
