#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "desktop/profile_store/cache_account.h"
#include "shared/json/json.h"
#include "shared/result.h"

// The student's own focus profiles, one file per backend and account, kept as opaque JSON values. Nothing is
// held in memory: every call finds the root and the file anew.
namespace vantoro::desktop::profile_store {

// Told one line when a profile file that does not read was kept aside.
using DamageNotice = std::function<void(std::string_view line)>;

// The stored profiles, or nothing when the account has none that this program can read: no file (or no
// folder on its way), or a file that is not what this program writes (read strictly: a member of another
// name, a missing one, another version). Such a file is kept beside its place as USER_ID.json.corrupt and
// NOTICE is told, before the caller seeds the store anew over it. Any other read failure (a file that is
// there but cannot be read, or one that cannot be kept aside) is an error with the system's text, so that the
// caller does not take it for an empty store and write over the student's profiles.
Result<std::optional<std::vector<json::Value>>> read_own_profiles(const StoreRoot& root,
                                                                  std::string_view environment,
                                                                  std::string_view user_id,
                                                                  const DamageNotice& notice);

// Replaces the account's profiles with PROFILES through the temporary sibling, flushed before it replaces
// the file, so a failure or a power loss leaves the old file whole.
Status write_own_profiles(const StoreRoot& root, std::string_view environment, std::string_view user_id,
                          const std::vector<json::Value>& profiles);

// Deletes the account's snapshot file, then its temporary sibling; missing ones count as removed.
Status remove_student_snapshot(const StoreRoot& root, std::string_view environment, std::string_view user_id);

// Deletes the file at PATH; a file that is not there (nor its folder) counts as deleted.
Status remove_file_if_present(std::string_view path);

}  // namespace vantoro::desktop::profile_store
