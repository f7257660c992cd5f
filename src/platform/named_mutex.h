#pragma once

#include <string_view>

#include "platform/native_handle.h"

// A named mutex of the logon session (CreateMutexW with no security attributes, not owned, the name without
// a namespace prefix). Held for as long as its handle is open.
//
// On this machine: a lock file "<name>.lock" in $XDG_RUNTIME_DIR (the login session's own folder), held
// with flock for as long as the handle is open; the first holder's end frees it, as the mutex ends with the
// last handle of the first process.
namespace vantoro::platform {

enum class MutexOutcome {
  Created,        // this process made the mutex
  AlreadyExists,  // another process of the session holds it (ERROR_ALREADY_EXISTS)
  Failed,         // no handle
};

struct NamedMutex {
  NativeHandle handle;
  MutexOutcome outcome = MutexOutcome::Failed;
};

NamedMutex create_named_mutex(std::string_view name);

}  // namespace vantoro::platform
