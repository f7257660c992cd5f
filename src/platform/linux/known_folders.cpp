/*
 * Gives the Windows-style AppData path for the current account. It uses APPDATA or LOCALAPPDATA
 * when that variable is set and not empty, else builds the path from the effective user's login
 * name.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/environment.h"

namespace vantoro::platform {
namespace {

Result<std::string> login_name() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return make_error("Der Benutzername ist nicht bekannt");
  return std::string(found->pw_name);
}

}  // namespace

Result<std::string> known_folder_path(KnownFolder folder) {
  const bool roaming = folder == KnownFolder::RoamingAppData;
  if (auto set = environment_variable(roaming ? "APPDATA" : "LOCALAPPDATA"); set && !set->empty())
    return *set;
  auto login = login_name();
  if (!login.ok()) return login.error();
  return R"(C:\Users\)" + *login + (roaming ? R"(\AppData\Roaming)" : R"(\AppData\Local)");
}

}  // namespace vantoro::platform
