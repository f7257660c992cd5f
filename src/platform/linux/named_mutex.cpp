/*
 * Acts as a named mutex shared between processes by taking an flock on "<name>.lock" in
 * XDG_RUNTIME_DIR; e.g. name "app" locks $XDG_RUNTIME_DIR/app.lock.
 */
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <string>

#include "platform/environment.h"

namespace vantoro::platform {

NamedMutex create_named_mutex(std::string_view name) {
  const auto folder = environment_variable("XDG_RUNTIME_DIR");
  // A missing or empty runtime folder, an empty name or a name with a slash gives an empty result.
  if (!folder || folder->empty() || name.empty() || name.find('/') != std::string_view::npos) return {};
  const std::string path = *folder + "/" + std::string(name) + ".lock";
  NativeHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.valid()) return {};
  int locked;
  do locked = ::flock(file.get(), LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  // The lock lasts as long as the returned handle stays open.
  if (locked == 0) return {std::move(file), MutexOutcome::Created};
  // Another process holds it; the handle stays open, as the mutex's handle would.
  if (errno == EWOULDBLOCK) return {std::move(file), MutexOutcome::AlreadyExists};
  return {};
}

}  // namespace vantoro::platform
