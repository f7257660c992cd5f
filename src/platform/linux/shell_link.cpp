#include "platform/shell_link.h"

#include "platform/files.h"
#include "platform/linux/shell_link_format.h"

namespace vantoro::platform {

namespace {

// Far more than any shortcut needs (its item list and texts are limited to 64 KiB each); a larger file is
// only read this far, so a huge file named .lnk costs no memory.
constexpr std::size_t kMostLinkBytes = 1 << 20;

}  // namespace

Result<ShellLinkTexts> load_shell_link(std::string_view path, const ShellLinkBuffers& buffers) {
  auto bytes = read_file_start(path, kMostLinkBytes);
  if (!bytes) return bytes.error();
  return read_shell_link(*bytes, buffers);
}

}  // namespace vantoro::platform
