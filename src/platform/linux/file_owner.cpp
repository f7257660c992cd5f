/*
 * Reports a path's owner through look_at, which does not follow a link at the path; a missing path
 * becomes ENOENT.
 */
#include "platform/file_owner.h"

#include <cerrno>

#include "platform/files.h"
#include "platform/os_error.h"

namespace vantoro::platform {

Result<FileOwner> file_owner(std::string_view path) {
  auto look = look_at(path);
  if (!look) return look.error();
  if (!*look) return os_error(ENOENT);
  return (*look)->owner;
}

}  // namespace vantoro::platform
