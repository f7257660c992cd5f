#include "platform/file_owner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/own_account.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/step_hold.h"

namespace vantoro::platform {

Result<FileOwner> file_owner(std::string_view path) {
  auto host = host_path(path);
  if (!host) return host.error();
  hold_before_step("look", path);
  struct stat st {};
  if (::lstat(host->c_str(), &st) != 0) return os_error(errno);
  const bool own = linux_impl::owned_by_this_account(st.st_uid);
  return FileOwner{std::to_string(st.st_uid), st.st_uid == 0 || own, own};
}

}  // namespace vantoro::platform
