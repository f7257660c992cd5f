#pragma once

#include <string>
#include <string_view>

#include "platform/registry_hives.h"

// The file form of a hive: {"keys":{"<name>":{...}},"values":{"<name>":{"type":"REG_SZ","data":...}}}, names
// in their stored letter case; REG_SZ and REG_EXPAND_SZ data are strings, REG_MULTI_SZ an array of strings,
// the number types numbers, everything else a string of lower-case hex digits.
namespace vantoro::platform::registry_impl {

std::string hive_to_json(const Key& root);
Result<Key> hive_from_json(std::string_view text);

}  // namespace vantoro::platform::registry_impl
