/*
 * Builds the path of one account's profile or snapshot file below a store root. Both the
 * environment and the user id are checked first: each must be 1 to kMaxAccountPart bytes and use
 * only a small set of ASCII characters, with no slash, backslash or colon, so neither can climb
 * out of its folder. The root is asked for its path only after both parts pass. A failing root
 * turns into the fixed kUnknownPath text, not the root's own message.
 */
#include "desktop/profile_store/cache_account.h"

#include <algorithm>

#include "platform/winpath.h"

namespace vantoro::desktop::profile_store {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool valid_length(std::string_view part) { return !part.empty() && part.size() <= kMaxAccountPart; }

bool valid_environment(std::string_view environment) {
  // The any_of check refuses names made only of dots and dashes, such as "." or "..", which the
  // all_of check alone would let through.
  return valid_length(environment) && std::ranges::any_of(environment, is_ascii_alnum) &&
         std::ranges::all_of(environment, [](char c) { return is_ascii_alnum(c) || c == '-' || c == '.'; });
}

bool valid_user_id(std::string_view user_id) {
  return valid_length(user_id) &&
         std::ranges::all_of(user_id, [](char c) { return is_ascii_alnum(c) || c == '-'; });
}

std::string_view folder_name(CacheFolder folder) {
  return folder == CacheFolder::Profiles ? "profiles" : "snapshots";
}

}  // namespace

Result<std::string> cache_account_path(const StoreRoot& root, CacheFolder folder,
                                       std::string_view environment, std::string_view user_id) {
  if (!valid_environment(environment) || !valid_user_id(user_id))
    return make_error(std::string(kInvalidCacheAccount));
  auto base = root();
  // The root's own error is dropped here.
  if (!base.ok()) return make_error(std::string(kUnknownPath));
  return platform::win_join(platform::win_join(platform::win_join(*base, folder_name(folder)), environment),
                            std::string(user_id) + ".json");
}

// Appends ".tmp" to the whole path, so a path ending in "u1.json" gets a sibling ending in
// "u1.json.tmp" in the same folder.
std::string temporary_sibling(std::string_view path) { return std::string(path) + ".tmp"; }

}  // namespace vantoro::desktop::profile_store
