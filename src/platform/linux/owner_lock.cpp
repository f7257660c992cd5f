#include "platform/linux/owner_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace vantoro::platform::linux_impl {

namespace {

constexpr mode_t kLockMode = 0600;
constexpr mode_t kWriteByOthers = S_IWGRP | S_IWOTH;
// Another process may replace the file between our open and our lock; each such race costs one round.
constexpr int kAttempts = 64;

// A folder of ours that others may write to lets them swap the lock file at will.
void close_folder_to_others(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::string folder = path.substr(0, slash);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
  if ((st.st_mode & kWriteByOthers) != 0) ::chmod(folder.c_str(), st.st_mode & 07777 & ~kWriteByOthers);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

Result<Fd> hold_owner_lock(const std::string& path) {
  close_folder_to_others(path);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Fd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kLockMode));
    if (!lock.valid()) {
      // A link or a socket in its place: not ours, so it goes.
      if ((errno == ELOOP || errno == ENXIO) && ::unlink(path.c_str()) == 0) continue;
      return os_error(errno);
    }
    struct stat opened {};
    if (::fstat(lock.get(), &opened) != 0) return os_error(errno);
    if (!S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return os_error(errno);
      continue;
    }
    if ((opened.st_mode & 07777) != kLockMode && ::fchmod(lock.get(), kLockMode) != 0) return os_error(errno);
    while (::flock(lock.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return os_error(errno);
    }
    // Replaced while we waited: this lock no longer guards anything.
    struct stat now {};
    if (::stat(path.c_str(), &now) != 0 || !same_file(now, opened)) continue;
    return lock;
  }
  return os_error(EAGAIN);
}

}  // namespace vantoro::platform::linux_impl
