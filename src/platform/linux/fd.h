/*
 * Move-only owner of one file descriptor, where -1 means empty. A move leaves the source empty,
 * and reset or destruction closes a held descriptor once.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace vantoro::platform::linux_impl {

// Owns one file descriptor and closes it at the end.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // Self-assignment is ignored; otherwise the current descriptor is closed before the other's is
  // taken.
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // The caller now owns the descriptor; callers use this to close it themselves and check the
  // result.
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    // The object is emptied before close runs, so a later reset cannot close the same number
    // again.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

}  // namespace vantoro::platform::linux_impl
