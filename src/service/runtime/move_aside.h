#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "shared/result.h"

namespace vantoro::service {

// Moves what stands at NAME in FOLDER out of the service's way, replacing nothing, and gives the name it has
// now. That is NAME.corrupt, once an older one there (an earlier set-aside) has been removed; when that one
// cannot be removed, which whoever put it there can see to, a fresh name beside it, NAME.corrupt-<16 random
// hex digits>, which nobody can have taken in advance. A failure says why the move failed (is_not_found: NAME
// was gone).
Result<std::string> move_aside(const platform::Folder& folder, std::string_view name);

}  // namespace vantoro::service
