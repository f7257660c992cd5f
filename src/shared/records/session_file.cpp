#include "shared/records/session_file.h"

namespace vantoro::records {

std::string write_persisted_session(const PersistedSession& session) {
  return json::to_pretty_string(session);
}

Result<PersistedSession> read_persisted_session(std::string_view text) {
  return json::from_text<PersistedSession>(text);
}

}  // namespace vantoro::records
