#include "desktop/profile_store/profile_store.h"

#include "desktop/profile_store/stored.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/winpath.h"

namespace vantoro::desktop::profile_store {

namespace {

constexpr std::string_view kCorruptSuffix = ".corrupt";

// Why TEXT is no profile file of this program's, or nothing when it is one.
std::optional<std::string> refusal(std::string_view text, const Result<Stored>& stored) {
  if (stored.ok()) {
    if (stored->version == kStoredVersion) return std::nullopt;
    return "Version " + std::to_string(stored->version);
  }
  // A newer program's file may hold members this one does not know; its version says so.
  if (auto lenient = json::from_text<Stored>(text); lenient.ok() && lenient->version > kStoredVersion) {
    return "Version " + std::to_string(lenient->version);
  }
  return stored.message();
}

}  // namespace

Result<std::optional<std::vector<json::Value>>> read_own_profiles(const StoreRoot& root,
                                                                  std::string_view environment,
                                                                  std::string_view user_id,
                                                                  const DamageNotice& notice) {
  auto path = cache_account_path(root, CacheFolder::Profiles, environment, user_id);
  if (!path.ok()) return path.error();
  auto text = platform::read_file(*path);
  if (!text.ok()) {
    if (platform::is_not_found(text.error())) return std::optional<std::vector<json::Value>>{};
    return text.error();
  }
  auto stored = stored_from_text(*text);
  const std::optional<std::string> refused = refusal(*text, stored);
  if (!refused) return std::optional<std::vector<json::Value>>(std::move(stored->profiles));
  // The caller seeds the store anew after this, so the file goes aside first; where that fails, the caller
  // must not write over it.
  const std::string aside = *path + std::string(kCorruptSuffix);
  if (auto moved = platform::rename_file(*path, aside); !moved.ok()) return moved.error();
  const std::string name(platform::win_file_name(*path));
  notice("[profiles] " + name + " ist beschädigt und wurde als " + name + std::string(kCorruptSuffix) +
         " beiseitegelegt: " + *refused);
  return std::optional<std::vector<json::Value>>{};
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
