#include "desktop/core/ui_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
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

// Tries TAKE until it succeeds or WAIT's limit has passed on CLOCK's time, every WAIT.retry.
template <typename Take>
bool take_within(platform::Clock& clock, UiLogWait wait, Take take) {
  const auto start = clock.tick_count();
  while (!take()) {
    const auto waited = clock.tick_count() - start;
    if (waited >= wait.limit) return false;
    clock.sleep_for(std::min(wait.retry, wait.limit - waited));
  }
  return true;
}

// The cut lock, when it was got within the wait, given back at the end of the scope.
class CutLock {
 public:
  CutLock(platform::SharedLogFile& file, platform::Clock& clock, UiLogWait wait)
      : file_(file), held_(take_within(clock, wait, [&] { return file.try_take_cut_lock(); })) {}
  CutLock(const CutLock&) = delete;
  CutLock& operator=(const CutLock&) = delete;
  ~CutLock() {
    if (held_) file_.release_cut_lock();
  }
  bool held() const { return held_; }

 private:
  platform::SharedLogFile& file_;
  bool held_;
};

// Copied and cut in place rather than renamed: the folder is the service's, where the student may write the
// two files the service keeps open to users but make no new ones (a missing ui.log.1 leaves the file uncut
// until the service has made it again). Only the newest entries within the limit are kept, so a file that
// someone else blew up costs no more than the limit. A crash between the two steps doubles entries, never
// loses them.
//
// Writers without the turn may append meanwhile. What came before the compare below is kept: the file then is
// not cut this time, and those entries stand in both files. What comes between the compare and the cut would
// be cut away with the rest, so the two take the cut lock, the cutter around its compare and cut, a writer
// without the turn around its append, each within the same bounded wait. A cutter that does not get it cuts
// nothing this time (entries stand in both files); a writer without the turn that does not get it appends
// all the same. While anyone else holds the cut lock no cut can happen, so an entry is lost only when its
// writer did not get the cut lock within the whole wait (someone held it all that time: another account on
// purpose, or a cutter held up that long between its compare and its cut) and its append then falls between
// a cutter's compare and its cut: that of the cutter held up, or of one that took the lock as it came free.
void rotate_when_too_large(platform::SharedLogFile& file, platform::Clock& clock, UiLogWait wait,
                           const std::function<void()>& at_cut) {
  auto size = file.size();
  if (!size || *size <= kUiLogLimitBytes) return;
  // Someone who keeps the cut lock would make every entry over the limit pay for the copy and the wait, only
  // to cut nothing: one try first, and no rotation this time while anyone else holds it.
  if (!file.try_take_cut_lock()) return;
  file.release_cut_lock();
  // Failures are left alone: the entry then goes to the large file, and the next call tries again.
  if (!file.copy_tail_to(kUiLogOlderPath, kUiLogLimitBytes)) return;
  const CutLock cut_lock(file, clock, wait);
  if (!cut_lock.held()) return;
  if (auto now = file.size(); now && *now == *size) {
    if (at_cut) at_cut();
    (void)file.truncate_to_empty();
  }
}

}  // namespace

Status append_ui_log(platform::Clock& clock, std::string_view message, UiLogWait wait) {
  return append_ui_log(clock, message, wait, {});
}

Status append_ui_log(platform::Clock& clock, std::string_view message, UiLogWait wait,
                     const std::function<void()>& at_cut) {
  (void)platform::create_directories(kUiLogFolder);  // the open below reports what went wrong
  auto file = platform::SharedLogFile::open(kUiLogPath);
  if (!file) return make_error("Log open failed: " + file.message());
  // The turn is held until the file closes: writers of this and other processes (one app per signed-in user)
  // rotate in turn, and the holder's own append comes after its cut. Without the turn, the append is made
  // within the cut lock when it comes in time (see rotate_when_too_large).
  const bool turn = take_within(clock, wait, [&] { return file->try_take_turn(); });
  if (turn) rotate_when_too_large(*file, clock, wait, at_cut);
  std::optional<CutLock> cut_lock;
  if (!turn) cut_lock.emplace(*file, clock, wait);
  const std::string entry = "[" + time_stamp(clock) + "] " + std::string(message) + "\n";
  if (auto written = file->append(entry); !written)
    return make_error("Log write failed: " + written.message());
  return {};
}

}  // namespace vantoro::desktop
