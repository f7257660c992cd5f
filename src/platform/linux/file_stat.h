#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/files.h"
#include "platform/linux/own_account.h"

// What a stat says in the platform's words, and the modes of what is made; files.cpp and folder.cpp share
// them.
namespace vantoro::platform::linux_impl {

// The modes of what the service makes: files and folders others may read, and owner-only folders.
inline constexpr mode_t kFileMode = 0644;
inline constexpr mode_t kFolderMode = 0755;
inline constexpr mode_t kOwnerOnlyMode = 0700;

inline FileKind kind_of(mode_t mode) {
  return S_ISREG(mode)   ? FileKind::File
         : S_ISDIR(mode) ? FileKind::Folder
         : S_ISLNK(mode) ? FileKind::Link
                         : FileKind::Other;
}

inline Look look_of(const struct stat& st) {
  const bool own = owned_by_this_account(st.st_uid);
  return Look{kind_of(st.st_mode), FileOwner{std::to_string(st.st_uid), st.st_uid == 0 || own, own},
              static_cast<std::uint64_t>(st.st_nlink)};
}

}  // namespace vantoro::platform::linux_impl
