#include "platform/step_hold.h"

#ifdef VANTORO_TEST_SETTINGS
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/winpath.h"
#endif

namespace vantoro::platform {

#ifdef VANTORO_TEST_SETTINGS
namespace {

constexpr std::chrono::seconds kStepHoldLimit{120};
constexpr std::chrono::milliseconds kStepHoldPoll{2};

bool exists(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0;
}

}  // namespace

void hold_before_step(std::string_view step, std::string_view path) {
  const auto wanted = environment_variable(kStepHoldVariable);
  if (!wanted) return;
  const std::size_t blank = wanted->find(' ');
  if (blank == std::string::npos || std::string_view(*wanted).substr(0, blank) != step ||
      !win_paths_equal(std::string_view(*wanted).substr(blank + 1), path))
    return;
  static std::atomic<int> reached{0};
  const std::string n = std::to_string(++reached);
  const std::string folder = system_root() + "/test-hold";
  (void)::mkdir(folder.c_str(), 0755);
  (void)::mkdir((folder + "/reached-" + n).c_str(), 0755);
  const auto until = std::chrono::steady_clock::now() + kStepHoldLimit;
  while (!exists(folder + "/go-" + n) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(kStepHoldPoll);
}
#else
void hold_before_step(std::string_view, std::string_view) {}
#endif

}  // namespace vantoro::platform
