/*
 * Looks up a Mode's written name in the ValueEnum table, indexed by the enumerator's value.
 */
#include "shared/records/profile.h"

namespace vantoro::records {

std::string_view mode_name(Mode mode) { return json::ValueEnum<Mode>::names[static_cast<std::size_t>(mode)]; }

}  // namespace vantoro::records
