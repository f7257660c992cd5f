#include "platform/os_error.h"

#include <cstring>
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

}  // namespace vantoro::platform
