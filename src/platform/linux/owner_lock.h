#pragma once

#include <string>

#include "platform/linux/fd.h"
#include "shared/result.h"

// Lock files that serialise the writers of a file shared between processes (the registry's hives, a
// service's status). Only their owner may open them: anyone who could would hold the lock for good.
namespace vantoro::platform::linux_impl {

// Holds an exclusive lock on the lock file PATH, made (mode 0600) when missing. A lock file of another owner
// (or anything else in its place) is replaced, and the folder it sits in loses write access for others.
Result<Fd> hold_owner_lock(const std::string& path);

}  // namespace vantoro::platform::linux_impl
