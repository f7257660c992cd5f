// Any path text: an accepted path is written in a form that reads back to the same drive and names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/winpath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantoro::platform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto path = parse_win_path(text);
  if (!path) return 0;
  const auto back = parse_win_path(path->text());
  if (!back || back->drive != path->drive || back->names != path->names || back->text() != path->text()) {
    std::abort();
  }
  return 0;
}
