/*
 * Fills buffers from the kernel's random source with getrandom; random_bytes builds a string of
 * COUNT such bytes on top of fill_random.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/os_error.h"

namespace vantoro::platform {

Status fill_random(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    const ssize_t n = ::getrandom(out.data(), out.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    // A short read shrinks the span so that the next call fills only the rest.
    out = out.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Result<std::string> random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  auto filled = fill_random({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
  if (!filled) return filled.error();
  return bytes;
}

}  // namespace vantoro::platform
