#include "service/runtime/state_dir.h"

#include "platform/files.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"

namespace vantoro::service {

Status secure_program_data_dir() {
  if (auto created = platform::create_directories(kProgramDataDir); !created) return created;
  return platform::restrict_writing_to_owner(kProgramDataDir);
}

void ensure_state_dir() {
  const bool existed = platform::file_info(kStateDir).ok();
  if (auto created = platform::create_directories(kStateDir); !created) {
    log_error("[persist] Ordner anlegen fehlgeschlagen: " + created.message());
    return;
  }
  // An existing folder is restricted as well: one left open by an earlier version, or made by
  // somebody else before the service ran, must not stay writable for users.
  if (auto restricted = platform::restrict_to_owner(kStateDir); !restricted) {
    log_error("[persist] State-Ordner ACL nicht gehärtet: " + restricted.message());
    return;
  }
  if (!existed) log_info("[persist] State-Ordner ACL gehärtet (SYSTEM+Admins).");
}

}  // namespace vantoro::service
