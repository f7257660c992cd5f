// Any clean_stop.flag text, after eight bytes of the present time: a mark that counts now also
// counted a second earlier (it only ages) and counts when the clock is unknown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "service/sync/telemetry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantoro::service;
  if (size < 8) return 0;
  std::uint64_t now = 0;
  for (std::size_t i = 0; i < 8; ++i) now = now << 8 | data[i];
  const std::string_view text(reinterpret_cast<const char*>(data) + 8, size - 8);
  if (!clean_stop_is_fresh(text, now)) return 0;
  if (!clean_stop_is_fresh(text, std::nullopt)) std::abort();
  if (now > 0 && !clean_stop_is_fresh(text, now - 1)) std::abort();
  return 0;
}
