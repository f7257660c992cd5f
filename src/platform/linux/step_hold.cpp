/*
 * In builds with VANTORO_TEST_SETTINGS, hold_before_step pauses the calling thread before a step
 * when the hold variable lists that step and path. It announces the hold as a numbered file in
 * <root>/test-hold and polls until a go file for that number, or for all, appears, or until the
 * time limit passes. In other builds the function does nothing.
 */
#include "platform/step_hold.h"

#ifdef VANTORO_TEST_SETTINGS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/winpath.h"
#endif

namespace vantoro::platform {

#ifdef VANTORO_TEST_SETTINGS
namespace {

// A hold never lasts longer than this, even when no go file ever appears.
constexpr std::chrono::seconds kStepHoldLimit{120};
constexpr std::chrono::milliseconds kStepHoldPoll{2};

bool exists(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0;
}

// WANTED holds lines of the form "<step> <path>"; the line "install C:\x" holds step "install" for
// any path win_paths_equal takes as C:\x.
bool holds(std::string_view wanted, std::string_view step, std::string_view path) {
  while (!wanted.empty()) {
    // A last line without a line feed has no '\n', so min turns npos into the text's end.
    const std::size_t end = std::min(wanted.find('\n'), wanted.size());
    const std::string_view line = wanted.substr(0, end);
    // The min keeps remove_prefix within the text when the last line has no line feed.
    wanted.remove_prefix(std::min(end + 1, wanted.size()));
    const std::size_t blank = line.find(' ');
    // Lines without a blank, and lines for other steps, are passed over.
    if (blank == std::string_view::npos || line.substr(0, blank) != step) continue;
    // A service's name is no path: it is held as written.
    const std::string_view where = line.substr(blank + 1);
    if (where == path || win_paths_equal(where, path)) return true;
  }
  return false;
}

// Written whole under another name first, so a test never reads half of it, nor takes that name for a hold.
void announce(const std::string& folder, const std::string& n, const std::string& line) {
  const std::string file = folder + "/reached-" + n;
  const std::string tmp = folder + "/announcing-" + n;
  // O_TRUNC clears what an earlier, unfinished announcement left under the same name.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // When the file cannot be created, nothing is announced, but the caller still waits for a go
  // file or the limit.
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
  (void)std::rename(tmp.c_str(), file.c_str());
}

}  // namespace

void hold_before_step(std::string_view step, std::string_view path) {
  const auto wanted = environment_variable(kStepHoldVariable);
  if (!wanted || !holds(*wanted, step, path)) return;
  // Numbers the holds of this process from 1, with no two the same even across threads, so each
  // has its own reached-N and go-N files.
  static std::atomic<int> reached{0};
  const std::string n = std::to_string(++reached);
  const std::string folder = system_root() + "/test-hold";
  (void)::mkdir(folder.c_str(), 0755);
  announce(folder, n, std::string(step) + " " + std::string(path));
  const auto until = std::chrono::steady_clock::now() + kStepHoldLimit;
  // Stops on go-N for this hold, on go-all for every hold, or when the limit passes.
  while (!exists(folder + "/go-" + n) && !exists(folder + "/go-all") &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(kStepHoldPoll);
}
#else
void hold_before_step(std::string_view, std::string_view) {}
#endif

}  // namespace vantoro::platform
