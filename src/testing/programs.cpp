#include "testing/programs.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "platform/paths.h"

namespace vantoro::testing {

std::string install_program(const std::string& host_source, std::string_view win_target) {
  auto host = platform::host_path(win_target);
  if (!host) throw std::runtime_error(host.message());
  const std::filesystem::path target(*host);
  std::filesystem::create_directories(target.parent_path());
  // As an installer replaces a program: a new file beside it, renamed over the old one. The old file is never
  // written, so a program that ran from it a moment ago holds nothing up.
  const std::filesystem::path fresh = target.string() + ".new-" + std::to_string(::getpid());
  std::filesystem::copy_file(host_source, fresh, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(fresh, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                          std::filesystem::perms::group_exec |
                                          std::filesystem::perms::others_read |
                                          std::filesystem::perms::others_exec);
  std::filesystem::rename(fresh, target);
  return std::string(win_target);
}

}  // namespace vantoro::testing
