/*
 * Reads profile files strictly, refusing unknown members, and writes them through the same JSON
 * record of Stored.
 */
#include "desktop/profile_store/stored.h"

namespace vantoro::desktop::profile_store {

Result<Stored> stored_from_text(std::string_view text) {
  return json::from_text<Stored>(text, json::UnknownFields::Refuse);
}

std::string stored_to_text(const Stored& stored) { return json::to_string(stored); }

}  // namespace vantoro::desktop::profile_store
