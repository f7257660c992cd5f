/*
 * Reads the update feed and the pending marker, and writes the marker as compact JSON.
 */
#include "shared/records/update_feed.h"

namespace vantoro::records {

Result<Manifest> read_manifest(std::string_view body) { return json::from_text<Manifest>(body); }

Result<Pending> read_pending(std::string_view text) { return json::from_text<Pending>(text); }

std::string write_pending(const Pending& pending) { return json::to_string(pending); }

}  // namespace vantoro::records
