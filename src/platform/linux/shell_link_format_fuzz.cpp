// Every .lnk file in the shortcut folders is read by the service: no bytes may make the reader look outside
// them, and what it gives always fits the buffers it was handed. Each input is also read behind a valid
// header whose link flags are its first four bytes, so the fuzzer reaches the parts after the header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/shell_link_format.h"
#include "platform/utf16.h"

namespace {

using namespace vantoro::platform;

constexpr ShellLinkBuffers kBuffers{.path = 260, .arguments = 1024, .working_directory = 260};

void check(const std::string& bytes) {
  auto texts = read_shell_link(bytes, kBuffers);
  if (!texts) return;
  if (utf16_length(texts->raw_path) >= kBuffers.path ||
      utf16_length(texts->arguments) >= kBuffers.arguments ||
      utf16_length(texts->working_directory) >= kBuffers.working_directory) {
    std::abort();
  }
}

std::string behind_a_header(std::string_view input) {
  std::string header(kShellLinkHeaderSize, '\0');
  header[0] = static_cast<char>(kShellLinkHeaderSize);
  header.replace(4, kShellLinkClsid.size(), kShellLinkClsid);
  const std::string_view flags = input.substr(0, 4);
  header.replace(20, flags.size(), flags);
  return header + std::string(input.substr(flags.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check(std::string(input));  // exact size for AddressSanitizer
  check(behind_a_header(input));
  return 0;
}
