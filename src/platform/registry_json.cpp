/*
 * Converts a hive's Key tree to and from its JSON file text. Writing maps each key to an object
 * with "keys" and "values" members keyed by stored names, and each value to a "type" name plus
 * "data" whose form follows the variant. Reading walks the same shape back, rebuilds the
 * lower-cased map keys with win_lower, and rejects the whole hive at the first malformed key or
 * value.
 */
#include "platform/registry_json.h"

#include <array>

#include "platform/winpath.h"
#include "shared/json/json.h"
#include "shared/text/hex.h"

namespace vantoro::platform::registry_impl {

namespace {

struct TypeName {
  RegType type;
  std::string_view name;
};
// type_name and value_from_json both search this table, so a type without an entry is written as
// REG_NONE and does not survive a round trip.
constexpr std::array<TypeName, 8> kTypeNames = {{
    {RegType::None, "REG_NONE"},
    {RegType::Sz, "REG_SZ"},
    {RegType::ExpandSz, "REG_EXPAND_SZ"},
    {RegType::Binary, "REG_BINARY"},
    {RegType::Dword, "REG_DWORD"},
    {RegType::DwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {RegType::MultiSz, "REG_MULTI_SZ"},
    {RegType::Qword, "REG_QWORD"},
}};
// Lower case only: from_hex refuses upper-case digits, which makes such a value invalid.
constexpr std::string_view kHexDigits = "0123456789abcdef";

std::string_view type_name(RegType type) {
  for (const auto& t : kTypeNames) {
    if (t.type == type) return t.name;
  }
  return "REG_NONE";
}

// Two digits per byte, high nibble first, so "00ff" gives bytes 0x00 and 0xff. An odd length or
// any other character fails.
std::optional<std::string> from_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const std::size_t hi = kHexDigits.find(text[i]), lo = kHexDigits.find(text[i + 1]);
    if (hi == std::string_view::npos || lo == std::string_view::npos) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

json::Value value_to_json(const RegValue& value) {
  json::Object out;
  out["type"] = json::Value(type_name(value.type));
  // The variant alternative picks the data form. Text types keep their string as it is, and any
  // other string data is hex-encoded.
  if (const auto* n = std::get_if<std::uint64_t>(&value.data)) {
    out["data"] = json::Value(*n);
  } else if (const auto* list = std::get_if<std::vector<std::string>>(&value.data)) {
    json::Array items;
    for (const auto& item : *list) items.emplace_back(item);
    out["data"] = json::Value(std::move(items));
  } else {
    const std::string& bytes = std::get<std::string>(value.data);
    const bool text = value.type == RegType::Sz || value.type == RegType::ExpandSz;
    out["data"] = json::Value(text ? bytes : text::hex_encode(bytes));
  }
  return json::Value(std::move(out));
}

json::Value key_to_json(const Key& key) {
  json::Object keys, values;
  // Map keys are lower-cased names, but the file is written with the stored spellings.
  for (const auto& [lower, sub] : key.subkeys) keys[sub.name] = key_to_json(sub);
  for (const auto& [lower, value] : key.values) values[value.name] = value_to_json(value.value);
  json::Object out;
  out["keys"] = json::Value(std::move(keys));
  out["values"] = json::Value(std::move(values));
  return json::Value(std::move(out));
}

// A value is accepted only when its data shape fits the named type. The number types need an
// unsigned JSON number, so negative or fractional data is rejected.
Result<RegValue> value_from_json(const json::Value& json) {
  const Error bad = make_error("Ungültiger Registry-Wert");
  const json::Value* type = json.find("type");
  const json::Value* data = json.find("data");
  if (type == nullptr || type->as_string() == nullptr || data == nullptr) return bad;
  RegValue value;
  bool known = false;
  for (const auto& t : kTypeNames) {
    if (t.name == *type->as_string()) {
      value.type = t.type;
      known = true;
    }
  }
  if (!known) return bad;
  switch (value.type) {
    case RegType::Dword:
    case RegType::DwordBigEndian:
    case RegType::Qword: {
      const json::Number* n = data->as_number();
      if (n == nullptr || n->kind() != json::Number::Kind::Unsigned) return bad;
      value.data = n->as_unsigned();
      return value;
    }
    case RegType::MultiSz: {
      const json::Array* items = data->as_array();
      if (items == nullptr) return bad;
      std::vector<std::string> list;
      for (const auto& item : *items) {
        if (item.as_string() == nullptr) return bad;
        list.push_back(*item.as_string());
      }
      value.data = std::move(list);
      return value;
    }
    case RegType::Sz:
    case RegType::ExpandSz:
      if (data->as_string() == nullptr) return bad;
      value.data = *data->as_string();
      return value;
    // REG_NONE and REG_BINARY data are read back from lower-case hex.
    default: {
      auto bytes = data->as_string() ? from_hex(*data->as_string()) : std::nullopt;
      if (!bytes) return bad;
      value.data = std::move(*bytes);
      return value;
    }
  }
}

// Both "keys" and "values" must be objects, even when empty. Children are filled recursively, and
// names equal after win_lower share one entry, whose name is set by the last one read.
Status key_from_json(const json::Value& json, Key& key) {
  const json::Value* keys = json.find("keys");
  const json::Value* values = json.find("values");
  if (keys == nullptr || keys->as_object() == nullptr || values == nullptr ||
      values->as_object() == nullptr) {
    return make_error("Ungültiger Registry-Schlüssel in der Datei");
  }
  for (const auto& [name, sub] : *keys->as_object()) {
    Key& child = key.subkeys[win_lower(name)];
    child.name = name;
    if (auto read = key_from_json(sub, child); !read) return read;
  }
  for (const auto& [name, member] : *values->as_object()) {
    auto value = value_from_json(member);
    if (!value) return value.error();
    key.values[win_lower(name)] = NamedRegValue{name, std::move(*value)};
  }
  return {};
}

}  // namespace

std::string hive_to_json(const Key& root) { return json::to_pretty_string(key_to_json(root)); }

// Errors from the JSON reader, such as nesting beyond its limit, are returned unchanged; the root
// Key keeps an empty name.
Result<Key> hive_from_json(std::string_view text) {
  auto document = json::parse(text);
  if (!document) return document.error();
  Key root;
  if (auto read = key_from_json(*document, root); !read) return read.error();
  return root;
}

}  // namespace vantoro::platform::registry_impl
