#pragma once

#include <string>
#include <string_view>

#include "shared/result.h"

namespace vantoro::platform {

// Who owns a file or folder: the owner as the system names it (a SID on Windows, a uid here), and whether
// that is the system or the Administrators (here root or the user this process runs as).
struct FileOwner {
  std::string id;
  bool system_or_administrators = false;
  // The account this process runs as: what it made is its own, and claim_own_folder keeps only such a folder.
  // On Windows, for the service that runs as SYSTEM: SYSTEM, or the Administrators group, which the system
  // makes the owner of what SYSTEM creates. Here the effective user.
  bool this_account = false;
};

// The owner of the file or folder at the Windows path PATH itself, not of what a link there points to.
Result<FileOwner> file_owner(std::string_view path);

}  // namespace vantoro::platform
