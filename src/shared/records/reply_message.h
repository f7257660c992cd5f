#pragma once

#include <string>

namespace vantoro::records {

// A reply that names a variant with data by its bare string is refused before any position is taken, so the
// reader's invalid-type message for it stands alone: the clients of the pipe drop the " at line L column C"
// from it. Every other message is returned unchanged.
std::string without_bare_form_position(std::string message);

}  // namespace vantoro::records
