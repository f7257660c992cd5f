/*
 * Writes a PersistedSession as the pretty-printed text of session.json through its JSON record.
 */
#include "shared/records/session_file.h"

namespace vantoro::records {

std::string write_persisted_session(const PersistedSession& session) {
  return json::to_pretty_string(session);
}

}  // namespace vantoro::records
