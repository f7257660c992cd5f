/*
 * Reads environment variables with Windows naming rules on Linux. An exact match is tried first,
 * then a case-insensitive one, and only values that are valid UTF-8 are returned. The one-argument
 * expand_environment_strings hands this lookup to the shared expansion.
 */
#include "platform/environment.h"

#include <cstdlib>

#include "platform/winpath.h"
#include "shared/text/utf8.h"

// The process environment as NAME=VALUE strings, ended by a null pointer.
extern char** environ;

namespace vantoro::platform {

namespace {

// A value that is not valid UTF-8 is reported as no value at all.
std::optional<std::string> valid_text(std::string_view value) {
  if (!text::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> environment_variable(std::string_view name) {
  // An empty name, or one holding '=', can match no entry, because an entry's first '=' ends its
  // name.
  if (name.empty() || name.find('=') != std::string_view::npos) return std::nullopt;
  // The exact spelling first; this machine may hold several spellings, Windows only one.
  if (const char* value = std::getenv(std::string(name).c_str()); value != nullptr) return valid_text(value);
  // Both sides are folded with win_lower, so asking for PATH finds an entry spelled Path; the
  // first such entry in environ wins.
  const std::string wanted = win_lower(name);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view pair = *entry;
    const std::size_t equals = pair.find('=');
    // An entry without '=' carries no value and is passed over.
    if (equals == std::string_view::npos) continue;
    if (win_lower(pair.substr(0, equals)) == wanted) return valid_text(pair.substr(equals + 1));
  }
  return std::nullopt;
}

std::string expand_environment_strings(std::string_view text) {
  return expand_environment_strings(text, environment_variable);
}

}  // namespace vantoro::platform
