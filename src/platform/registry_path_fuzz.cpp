// Registry key paths as programs and hive files name them: an accepted path names a hive and keys that
// contain no separator, no deeper than a hive can be read back, and written out again it reads as the same
// hive and keys, in either spelling of its root.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry_hives.h"

namespace {

using namespace vantoro::platform::registry_impl;

void check(bool condition) {
  if (!condition) std::abort();
}

std::string key_text(std::string_view root, const KeyPath& path) {
  std::string text(root);
  if (!path.hive.empty() && path.hive != kMachineHive) text += "\\" + path.hive;
  for (const auto& name : path.names) text += "\\" + name;
  return text;
}

void check_same(const vantoro::Result<KeyPath>& again, const KeyPath& path) {
  check(again.ok() && again->hive == path.hive && again->names == path.names);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view key(reinterpret_cast<const char*>(data), size);
  auto path = parse_key_path(key);
  if (!path.ok()) return 0;
  check(path->names.size() <= kMaxKeyDepth);
  for (const auto& name : path->names) check(!name.empty() && name.find('\\') == std::string::npos);
  // A user hive names a file: its own characters only, and never a leading dot.
  check(!path->hive.starts_with('.'));
  check(std::all_of(path->hive.begin(), path->hive.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
  }));
  if (path->hive == kMachineHive) {
    check_same(parse_key_path(key_text("HKEY_LOCAL_MACHINE", *path)), *path);
    check_same(parse_key_path(key_text("hklm", *path)), *path);
  } else if (!path->hive.empty() || path->names.empty()) {
    check_same(parse_key_path(key_text("HKEY_USERS", *path)), *path);
    check_same(parse_key_path(key_text("HKU", *path)), *path);
  }
  return 0;
}
