// Hive files are read at every registry access: no text may crash the reader, and whatever it accepts must be
// written back to a hive that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry_json.h"

namespace {

bool same(const vantoro::platform::registry_impl::Key& a, const vantoro::platform::registry_impl::Key& b) {
  if (a.name != b.name || a.subkeys.size() != b.subkeys.size() || a.values.size() != b.values.size())
    return false;
  for (const auto& [lower, value] : a.values) {
    auto it = b.values.find(lower);
    if (it == b.values.end() || it->second.name != value.name || !(it->second.value == value.value))
      return false;
  }
  for (const auto& [lower, sub] : a.subkeys) {
    auto it = b.subkeys.find(lower);
    if (it == b.subkeys.end() || !same(sub, it->second)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantoro::platform::registry_impl;
  auto hive = hive_from_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!hive) return 0;
  auto again = hive_from_json(hive_to_json(*hive));
  if (!again || !same(*hive, *again)) std::abort();
  return 0;
}
