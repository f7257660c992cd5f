#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/evidence.h"
#include "platform/registry.h"

// What the registry sources share: the keys they may read and the values they take as text.
namespace vantoro::apps {

// One place a source reads: a label for the report ("HKLM64") and the full key path.
struct RegistryView {
  std::string_view label;
  std::string_view key;
};

using EntryReader = std::function<AppEvidence(const RegistryView& view, const std::string& subkey,
                                              const std::vector<platform::NamedRegValue>& values)>;

// One evidence per subkey of each view, views in order and subkeys in enumeration order, made by READ from
// the subkey's values. A view or subkey that cannot be read, and a name longer than the enumeration's buffer
// of 2,048 UTF-16 units can hold, are passed over.
std::vector<AppEvidence> read_registry_views(platform::Registry& registry,
                                             std::span<const RegistryView> views, const EntryReader& read);

// The value named NAME (any letter case; "" for the default value) among VALUES as text: REG_SZ and
// REG_EXPAND_SZ as stored (not expanded), REG_MULTI_SZ with its strings on lines of their own, trailing NULs
// dropped; nothing for other types or a missing value.
std::optional<std::string> registry_text(const std::vector<platform::NamedRegValue>& values,
                                         std::string_view name);

// TEXT trimmed and without the double quotes at either end, when it then ends in ".exe" in any letter case.
std::optional<std::string> unquoted_executable(std::string_view text);

}  // namespace vantoro::apps
