#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shared/result.h"

// Where the files of one signed-in account lie: below the app's per-user data folder, one folder per backend
// (environment, its host name) and one file per account id.
namespace vantoro::desktop::profile_store {

inline constexpr std::string_view kInvalidCacheAccount = "Invalid cache account";
inline constexpr std::string_view kUnknownPath = "unknown path";
// The longest environment and account id, in bytes.
inline constexpr std::size_t kMaxAccountPart = 100;

// The app's per-user data folder (%APPDATA%\app.vantoro), looked up at every call.
using StoreRoot = std::function<Result<std::string>()>;

enum class CacheFolder { Profiles, Snapshots };

// root\profiles|snapshots\ENVIRONMENT\USER_ID.json. ENVIRONMENT and USER_ID are checked before anything else
// (1 to 100 bytes; ENVIRONMENT of ASCII letters, digits, "-" and "." with at least one letter or digit;
// USER_ID of ASCII letters, digits and "-"), so that neither can lead out of its folder.
Result<std::string> cache_account_path(const StoreRoot& root, CacheFolder folder,
                                       std::string_view environment, std::string_view user_id);

// The temporary sibling a write goes through: USER_ID.json.tmp.
std::string temporary_sibling(std::string_view path);

}  // namespace vantoro::desktop::profile_store
