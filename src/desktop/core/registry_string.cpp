#include "desktop/core/registry_string.h"

#include <algorithm>

#include "platform/win_error.h"

namespace vantoro::desktop {
namespace {

std::string without_trailing_nuls(std::string text) {
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// The strings laid out as Windows stores them ("a\0b\0\0"), trailing NULs removed, the others made "\n", so
// empty strings inside the list stay and empty ones at its end vanish, as the system's reader has it.
std::string joined_multi_string(const std::vector<std::string>& strings) {
  std::string stored;
  for (const auto& s : strings) {
    stored += s;
    stored += '\0';
  }
  stored = without_trailing_nuls(std::move(stored));
  std::replace(stored.begin(), stored.end(), '\0', '\n');
  return stored;
}

}  // namespace

Result<std::string> read_registry_string(platform::Registry& registry, std::string_view key,
                                         std::string_view name) {
  auto value = registry.get_value(key, name);
  if (!value) return value.error();
  switch (value->type) {
    case platform::RegType::Sz:
    case platform::RegType::ExpandSz:
      if (const std::string* text = value->text()) return without_trailing_nuls(*text);
      break;
    case platform::RegType::MultiSz:
      if (const auto* strings = std::get_if<std::vector<std::string>>(&value->data))
        return joined_multi_string(*strings);
      break;
    default:
      break;
  }
  return platform::win_error(platform::kErrorBadFileType);
}

bool read_autostart_enabled(platform::Registry& registry) {
  return read_registry_string(registry, kRunKey, kRunValueName).ok();
}

}  // namespace vantoro::desktop
