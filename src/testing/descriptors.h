#pragma once

#include <sys/resource.h>

#include <cstddef>

namespace vantoro::testing {

// How many file descriptors this process holds open.
std::size_t open_descriptor_count();

// While it lives, this process, and every process it starts meanwhile, may hold at most LIMIT descriptors
// open (fewer where its own limit is lower already).
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t limit);
  ~DescriptorLimit();
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  // Whether the limit was set.
  bool set() const { return set_; }

 private:
  rlimit before_{};
  bool set_ = false;
};

}  // namespace vantoro::testing
