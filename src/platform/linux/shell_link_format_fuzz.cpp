// Every .lnk file in the shortcut folders is read by the service: no bytes may make the reader look outside
// them, and what it gives always fits the buffers it was handed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/shell_link_format.h"
#include "platform/utf16.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantoro::platform;
  const std::string bytes(reinterpret_cast<const char*>(data), size);  // exact size for AddressSanitizer
  constexpr ShellLinkBuffers kBuffers{.path = 260, .arguments = 1024, .working_directory = 260};
  auto texts = read_shell_link(bytes, kBuffers);
  if (!texts) return 0;
  if (utf16_length(texts->raw_path) >= kBuffers.path ||
      utf16_length(texts->arguments) >= kBuffers.arguments ||
      utf16_length(texts->working_directory) >= kBuffers.working_directory) {
    std::abort();
  }
  return 0;
}
