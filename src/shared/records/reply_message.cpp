/*
 * Cuts the " at line" suffix off reader messages that start with the bare unit-variant
 * invalid-type prefix; all other messages pass through unchanged.
 */
#include "shared/records/reply_message.h"

#include <string_view>

namespace vantoro::records {

std::string without_bare_form_position(std::string message) {
  static constexpr std::string_view kBareForm = "invalid type: unit variant, expected ";
  static constexpr std::string_view kPosition = " at line ";
  if (message.starts_with(kBareForm)) {
    if (const auto at = message.find(kPosition); at != std::string::npos) message.resize(at);
  }
  return message;
}

}  // namespace vantoro::records
