/*
 * Maps a variant name to its alternative's index, either from the reader's input or from an
 * already parsed Value, and reports unknown names together with the list of allowed ones.
 */
#include "shared/json/variant.h"

namespace vantoro::json::detail {

bool read_variant_name(Reader& r, std::span<const std::string_view> names, const NameFinder& finder,
                       std::size_t& index) {
  std::string_view name;
  if (!r.read_string_view(name, "variant identifier")) return false;
  const int found = finder.find(name);
  // An unknown name records the error text, and the function returns whatever fix_position gives.
  if (found < 0) {
    r.custom_error(unknown_variant(name, names));
    return r.fix_position();
  }
  index = static_cast<std::size_t>(found);
  return true;
}

bool split_tagged(const Value& v, std::span<const std::string_view> names, const NameFinder& finder,
                  std::size_t& index, const Value*& payload, std::string& error) {
  const std::string* name = v.as_string();
  // Payload is cleared first, so the bare-string form reports no payload.
  payload = nullptr;
  if (const Object* object = v.as_object()) {
    // An object must have exactly one member: its key is the name and its value the payload. Empty
    // or larger objects fail.
    if (object->size() != 1) {
      error = invalid_value(kFoundMap, "map with a single key");
      return false;
    }
    name = &object->begin()->first;
    payload = &object->begin()->second;
  } else if (name == nullptr) {
    error = invalid_type(v.found(), "string or map");
    return false;
  }
  const int found = finder.find(*name);
  if (found < 0) {
    error = unknown_variant(*name, names);
    return false;
  }
  index = static_cast<std::size_t>(found);
  return true;
}

}  // namespace vantoro::json::detail
