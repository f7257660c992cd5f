#include "testing/threads.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vantoro::testing {
namespace {

// Whether the thread still holds the process's memory. A thread lets go of it on its way out, just before
// the kernel tells a join that it has ended; its stat then shows a size of 0 until it is taken down.
bool holds_the_memory(const std::filesystem::path& task) {
  std::ifstream in(task / "stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return false;
  std::istringstream fields(stat.substr(name_end + 1));
  // After the name: state, then 19 fields up to the size of the memory in use.
  std::string field;
  for (int i = 0; i <= 20 && fields >> field; ++i) {
    if (i == 20) return field != "0";
  }
  return false;
}

}  // namespace

std::set<long> running_threads() {
  std::set<long> ids;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    if (holds_the_memory(it->path())) ids.insert(std::stol(it->path().filename().string()));
  }
  return ids;
}

std::set<long> threads_left_running_by(const std::function<void()>& fn) {
  const std::set<long> before = running_threads();
  fn();
  std::set<long> left = running_threads();
  for (long id : before) left.erase(id);
  return left;
}

}  // namespace vantoro::testing
