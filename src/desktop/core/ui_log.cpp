#include "desktop/core/ui_log.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/files.h"

namespace vantoro::desktop {
namespace {

// Without it two writers that both find the file over the limit would both rotate, and the second would
// delete the generation the first had just moved aside.
std::mutex ui_log_mutex;

std::string time_stamp(platform::Clock& clock) {
  const auto since_epoch = clock.wall_now().time_since_epoch();
  double seconds = 0.0;  // a clock before 1970 writes 0.000
  if (since_epoch.count() > 0) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - whole);
    seconds = static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

void rotate_when_too_large() {
  auto info = platform::file_info(kUiLogPath);
  if (!info || info->size <= kUiLogLimitBytes) return;
  // Failures are left alone: the entry then goes to the large file, and the next call tries again.
  (void)platform::remove_file(kUiLogOlderPath);
  (void)platform::rename_file(kUiLogPath, kUiLogOlderPath);
}

}  // namespace

Status append_ui_log(platform::Clock& clock, std::string_view message) {
  std::lock_guard lock(ui_log_mutex);
  (void)platform::create_directories(kUiLogFolder);  // the open below reports what went wrong
  rotate_when_too_large();
  auto file = platform::AppendingFile::open(kUiLogPath);
  if (!file) return make_error("Log open failed: " + file.message());
  const std::string entry = "[" + time_stamp(clock) + "] " + std::string(message) + "\n";
  if (auto written = file->append(entry); !written)
    return make_error("Log write failed: " + written.message());
  return {};
}

}  // namespace vantoro::desktop
