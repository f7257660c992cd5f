#pragma once

#include <sys/types.h>
#include <unistd.h>

namespace vantoro::platform::linux_impl {

// What this process counts as its own: one rule for the owner check of a file and the claim of a folder.
inline bool owned_by_this_account(uid_t owner) { return owner == ::geteuid(); }

}  // namespace vantoro::platform::linux_impl
