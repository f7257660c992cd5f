// Any reply line: decoding never crashes, and what the bridge writes for the browser decodes to the same
// text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  auto first = vantoro::bridge::encode_response(vantoro::bridge::response_for_line(line));
  if (!first.ok()) std::abort();
  auto again = vantoro::bridge::decode_response(*first);
  if (!again.ok()) std::abort();
  auto second = vantoro::bridge::encode_response(*again);
  if (!second.ok() || *second != *first) std::abort();
  return 0;
}
