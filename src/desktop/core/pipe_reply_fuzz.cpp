// The service's reply lines as the desktop app reads them: reading never crashes; an accepted reply
// written again reads back equal and has a debug form; and every reply the service's own reader accepts,
// as the service writes it, the desktop accepts too (it is nowhere stricter than the service).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/core/pipe_records.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantoro;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto reply = desktop::parse_reply(text); reply.ok()) {
    const std::string line = json::to_string(*reply);
    auto back = desktop::parse_reply(line);
    check(back.ok() && json::to_string(*back) == line);
    check(!desktop::debug_text(*reply).empty());
  }
  if (auto shared = json::from_text<records::IpcResponse>(text); shared.ok()) {
    const std::string line = json::to_string(*shared);
    auto back = json::from_text<records::IpcResponse>(line);
    check(back.ok() && *back == *shared);
    check(desktop::parse_reply(line).ok());
  }
  return 0;
}
