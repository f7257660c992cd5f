#include "platform/os_error.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

namespace vantoro::platform {

Error os_error(int code) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not live in buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return make_error(std::string(message) + " (os error " + std::to_string(code) + ")");
}

Error os_error(std::string_view context, int code) {
  return make_error(std::string(context) + ": " + os_error(code).message);
}

namespace {

// The code os_error put at the end of ERROR's message.
std::optional<int> code_of(const Error& error) {
  constexpr std::string_view kCodeStart = " (os error ";
  const std::string_view text = error.message;
  const std::size_t start = text.rfind(kCodeStart);
  if (start == std::string_view::npos || !text.ends_with(')')) return std::nullopt;
  const char* first = text.data() + start + kCodeStart.size();
  const char* last = text.data() + text.size() - 1;
  int code = 0;
  const auto [end, failure] = std::from_chars(first, last, code);
  if (failure != std::errc() || end != last) return std::nullopt;
  return code;
}

}  // namespace

bool is_not_found(const Error& error) {
  const std::optional<int> code = code_of(error);
  return code == ENOENT || code == ENOTDIR;
}

bool is_already_there(const Error& error) { return code_of(error) == EEXIST; }

}  // namespace vantoro::platform
