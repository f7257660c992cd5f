#include "testing/descriptors.h"

#include <algorithm>
#include <filesystem>

namespace vantoro::testing {

std::size_t open_descriptor_count() {
  std::size_t count = 0;
  std::error_code ignored;
  // The listing holds one descriptor of its own while it runs, in every count alike.
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    ++count;
  }
  return count;
}

DescriptorLimit::DescriptorLimit(rlim_t limit) {
  if (::getrlimit(RLIMIT_NOFILE, &before_) != 0) return;
  rlimit fewer = before_;
  fewer.rlim_cur = std::min(before_.rlim_cur, limit);
  set_ = ::setrlimit(RLIMIT_NOFILE, &fewer) == 0;
}

DescriptorLimit::~DescriptorLimit() {
  if (set_) ::setrlimit(RLIMIT_NOFILE, &before_);
}

}  // namespace vantoro::testing
