/*
 * Keeps no session file, so restoring always reports nothing restored.
 */
#include "service/session_state.h"

namespace vantoro::service {

bool restore_session(SessionState&) { return false; }

}  // namespace vantoro::service
