#include "desktop/core/ui_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/files.h"

namespace vantoro::desktop {
namespace {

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

// Waits up to WAIT's limit, on CLOCK's time, for the file's turn.
bool take_turn(platform::SharedLogFile& file, platform::Clock& clock, UiLogWait wait) {
  const auto start = clock.tick_count();
  while (!file.try_take_turn()) {
    const auto waited = clock.tick_count() - start;
    if (waited >= wait.limit) return false;
    clock.sleep_for(std::min(wait.retry, wait.limit - waited));
  }
  return true;
}

// Copied and cut in place rather than renamed: the folder is the service's, where the student may write the
// two files the service keeps open to users but make no new ones. Only the newest entries within the limit
// are kept, so a file that someone else blew up costs no more than the limit. A crash between the two steps
// doubles entries, never loses them. A writer without the turn may append meanwhile: then the file is not cut
// this time (its entries stand in both files) rather than lose what came after the copy.
void rotate_when_too_large(platform::SharedLogFile& file) {
  auto size = file.size();
  if (!size || *size <= kUiLogLimitBytes) return;
  // Failures are left alone: the entry then goes to the large file, and the next call tries again.
  if (!file.copy_tail_to(kUiLogOlderPath, kUiLogLimitBytes)) return;
  if (auto now = file.size(); now && *now == *size) (void)file.truncate_to_empty();
}

}  // namespace

Status append_ui_log(platform::Clock& clock, std::string_view message, UiLogWait wait) {
  (void)platform::create_directories(kUiLogFolder);  // the open below reports what went wrong
  auto file = platform::SharedLogFile::open(kUiLogPath);
  if (!file) return make_error("Log open failed: " + file.message());
  // The turn is held until the file closes: writers of this and other processes (one app per signed-in user)
  // rotate in turn.
  if (take_turn(*file, clock, wait)) rotate_when_too_large(*file);
  const std::string entry = "[" + time_stamp(clock) + "] " + std::string(message) + "\n";
  if (auto written = file->append(entry); !written)
    return make_error("Log write failed: " + written.message());
  return {};
}

}  // namespace vantoro::desktop
