/*
 * Parses the front-end settings JSON into a mode and a map from names to text, and answers lookups
 * in which a missing name reads as empty.
 */
#include "desktop/assets/frontend_settings.h"

#include "shared/json/json.h"

namespace vantoro::desktop {

std::string_view FrontendSettings::value(std::string_view name) const {
  const auto found = values.find(name);
  // The view points into the map, so it stays valid only while this object lives and the entry is
  // not changed.
  return found == values.end() ? std::string_view() : std::string_view(found->second);
}

Result<FrontendSettings> read_frontend_settings(std::string_view json_text) {
  auto document = json::parse(json_text);
  if (!document.ok()) return make_error("front-end settings: " + document.message());
  const json::Value* mode = document->find("mode");
  const json::Value* settings = document->find("settings");
  if (mode == nullptr || mode->as_string() == nullptr || mode->as_string()->empty())
    return make_error("front-end settings: \"mode\" must be a text");
  if (settings == nullptr || settings->as_object() == nullptr)
    return make_error("front-end settings: \"settings\" must be an object");

  FrontendSettings out;
  out.mode = *mode->as_string();
  for (const auto& [name, value] : *settings->as_object()) {
    // Any value that is not text fails the whole read, and no partial settings are returned.
    if (value.as_string() == nullptr) return make_error("front-end settings: " + name + " must be a text");
    out.values.emplace(name, *value.as_string());
  }
  return out;
}

}  // namespace vantoro::desktop
