#include "testing/descriptors.h"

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

}  // namespace vantoro::testing
