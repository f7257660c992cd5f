#include "service/runtime/service_log.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "service/runtime/move_aside.h"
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

// Moves NAME in FOLDER to NAME.1, replacing an older one.
void rotate_in(const platform::Folder& folder, std::string_view name) {
  const std::string rotated = std::string(name) + ".1";
  (void)folder.remove_file(rotated);
  (void)folder.rename(name, rotated);
}

}  // namespace

std::string link_kept_aside_message(std::string_view name, std::string_view aside_name) {
  return "[persist] An der Stelle von " + std::string(name) + " lag eine Verknüpfung; sie wurde als " +
         std::string(aside_name) + " beiseitegelegt.";
}

// The log file, opened in the folder the start decided and written through the handle: no line looks its
// place up by name again. The lines of several threads take turns, so a rotation never loses one.
struct ServiceLog::File {
  File(std::string host_path, platform::Folder folder, std::string name)
      : host_path(std::move(host_path)), folder(std::move(folder)), name(std::move(name)) {}

  // Where the file lies on this machine: what tells one file from another.
  const std::string host_path;
  const platform::Folder folder;
  const std::string name;

  std::mutex lock;
  std::optional<platform::AppendingFile> file;  // none while it cannot be opened
  std::uint64_t writes = 0;

  void append(std::string_view text) {
    const std::lock_guard<std::mutex> hold(lock);
    if (writes++ % kLogSizeCheckEvery == 0) rotate();
    if (file) (void)file->append(text);
  }

  // Opens the file, creating it. The open never follows a link at the file's place: one found there is kept
  // aside, and the log says so in the new file; nothing here logs through the log itself.
  void open() {
    auto opened = folder.open_appending(name);
    if (!opened) {
      auto seen = folder.look_at(name);
      if (!seen || !*seen || (*seen)->look.kind != platform::FileKind::Link) return;
      auto aside = move_aside(folder, name);
      if (!aside) return;
      const std::string note = link_kept_aside_message(name, *aside);
      std::fputs(("[SERVICE][ERROR] " + note + "\n").c_str(), stderr);
      opened = folder.open_appending(name);
      if (!opened) return;
      (void)opened->append(file_line(kLevelError, note));
    }
    file.emplace(std::move(*opened));
  }

  // A file grown past the threshold is moved aside and a new one started; one that could not be opened is
  // tried again.
  void rotate() {
    if (!file) open();
    if (!file) return;
    auto size = file->size();
    if (!size || *size <= kLogRotateBytes) return;
    file.reset();
    rotate_in(folder, name);
    open();
  }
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
  file->append(file_line(level, message));
}

void ServiceLog::open(platform::Folder folder, std::string_view name) {
  std::string host = platform::host_path(platform::win_join(folder.path(), name)).value_or(std::string());
  std::shared_ptr<File> current = file_.load();
  if (current && current->host_path == host) return;
  auto file = std::make_shared<File>(std::move(host), std::move(folder), std::string(name));
  {
    const std::lock_guard<std::mutex> hold(file->lock);
    file->rotate();
  }
  if (!file_.compare_exchange_strong(current, file)) return;  // another thread set up a file meanwhile
  const std::string banner = "\n[" + time_of_day_text(wall_unix_seconds()) + "] === Service gestartet (PID " +
                             std::to_string(platform::current_process_id()) + ") ===\n";
  const std::lock_guard<std::mutex> hold(file->lock);
  if (file->file) (void)file->file->append(banner);
}

void ServiceLog::open(std::string_view path) {
  const auto parent = platform::win_parent(path);
  if (!parent) return;
  (void)platform::create_directories(*parent);
  auto folder = platform::Folder::open(*parent);
  if (!folder) return;
  open(std::move(*folder), platform::win_file_name(path));
}

ServiceLog& service_log() {
  static ServiceLog* const log = new ServiceLog();
  return *log;
}

void write_service_log(std::string_view level, std::string_view message) {
  service_log().write(level, message);
}

void open_service_log() { service_log().open(platform::win_join(kProgramDataDir, kServiceLogName)); }

void open_service_log(platform::Folder program_data) {
  service_log().open(std::move(program_data), kServiceLogName);
}

void rotate_service_log(std::string_view path) {
  auto info = platform::file_info(path);
  if (!info || info->kind != platform::FileKind::File || info->size <= kLogRotateBytes) return;
  auto folder = platform::Folder::open(platform::win_parent(path).value_or(std::string()));
  if (!folder) return;
  rotate_in(*folder, platform::win_file_name(path));
}

}  // namespace vantoro::service
