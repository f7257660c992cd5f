#include "platform/file_owner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/paths.h"

namespace vantoro::platform {

Result<FileOwner> file_owner(std::string_view path) {
  auto host = host_path(path);
  if (!host) return host.error();
  struct stat st {};
  if (::lstat(host->c_str(), &st) != 0) return os_error(errno);
  return FileOwner{std::to_string(st.st_uid), st.st_uid == 0 || st.st_uid == ::geteuid()};
}

}  // namespace vantoro::platform
