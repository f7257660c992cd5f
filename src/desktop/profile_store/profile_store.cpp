#include "desktop/profile_store/profile_store.h"

#include "desktop/profile_store/stored.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/winpath.h"

namespace vantoro::desktop::profile_store {

Result<std::optional<std::vector<json::Value>>> read_own_profiles(const StoreRoot& root,
                                                                  std::string_view environment,
                                                                  std::string_view user_id) {
  auto path = cache_account_path(root, CacheFolder::Profiles, environment, user_id);
  if (!path.ok()) return path.error();
  auto text = platform::read_file(*path);
  if (!text.ok()) {
    if (platform::is_not_found(text.error())) return std::optional<std::vector<json::Value>>{};
    return text.error();
  }
  auto stored = stored_from_text(*text);
  if (!stored.ok() || stored->version != kStoredVersion) return std::optional<std::vector<json::Value>>{};
  return std::optional<std::vector<json::Value>>(std::move(stored->profiles));
}

Status write_own_profiles(const StoreRoot& root, std::string_view environment, std::string_view user_id,
                          const std::vector<json::Value>& profiles) {
  auto path = cache_account_path(root, CacheFolder::Profiles, environment, user_id);
  if (!path.ok()) return path.error();
  if (auto folder = platform::win_parent(*path)) {
    if (auto made = platform::create_directories(*folder); !made.ok()) return made;
  }
  // write_file_atomic goes through USER_ID.json.tmp, the temporary sibling.
  return platform::write_file_atomic(*path, stored_to_text(Stored{kStoredVersion, profiles}));
}

Status remove_student_snapshot(const StoreRoot& root, std::string_view environment,
                               std::string_view user_id) {
  auto path = cache_account_path(root, CacheFolder::Snapshots, environment, user_id);
  if (!path.ok()) return path.error();
  if (auto removed = remove_file_if_present(*path); !removed.ok()) return removed;
  return remove_file_if_present(temporary_sibling(*path));
}

Status remove_file_if_present(std::string_view path) {
  auto removed = platform::remove_file(path);
  if (removed.ok() || platform::is_not_found(removed.error())) return {};
  return removed;
}

}  // namespace vantoro::desktop::profile_store
