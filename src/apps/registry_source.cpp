/*
 * Holds what the registry-backed sources share. read_registry_views enumerates each view's subkeys
 * and hands every readable subkey's values to a caller-supplied EntryReader, which turns them into
 * one AppEvidence. registry_text and unquoted_executable turn raw values into text and executable
 * paths for those readers. All access goes through platform::Registry, so an in-memory registry
 * can stand in for the system one.
 */
#include "apps/registry_source.h"

#include "platform/winpath.h"
#include "shared/text/unicode.h"

namespace vantoro::apps {

namespace {

// A name needing 2,048 or more units cannot fit together with its NUL, so it is skipped.
constexpr std::size_t kNameBufferUnits = 2048;  // the terminating NUL included

// Each byte that does not continue a sequence starts a character; lead bytes of 0xF0 and above
// start four-byte sequences, which need a surrogate pair. For example, "a" plus one four-byte
// character gives 3.
std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace

std::vector<AppEvidence> read_registry_views(platform::Registry& registry,
                                             std::span<const RegistryView> views, const EntryReader& read) {
  std::vector<AppEvidence> out;
  for (const auto& view : views) {
    auto subkeys = registry.subkeys(view.key);
    if (!subkeys) continue;
    for (const auto& subkey : *subkeys) {
      if (utf16_length(subkey) >= kNameBufferUnits) continue;
      // The subkey is addressed by its full path under the view's key.
      auto values = registry.values(std::string(view.key) + "\\" + subkey);
      if (!values) continue;
      out.push_back(read(view, subkey, *values));
    }
  }
  return out;
}

std::optional<std::string> registry_text(const std::vector<platform::NamedRegValue>& values,
                                         std::string_view name) {
  // Both sides are lower-cased with Windows' rules; the first matching value decides, even when
  // its type gives nothing.
  const std::string wanted = platform::win_lower(name);
  for (const auto& value : values) {
    if (platform::win_lower(value.name) != wanted) continue;
    std::string text;
    if (const std::string* single = value.value.text()) {
      text = *single;
    } else if (const auto* multi = std::get_if<std::vector<std::string>>(&value.value.data);
               multi != nullptr && value.value.type == platform::RegType::MultiSz) {
      // Strings are joined with "\n" in stored order; e.g. {"a", "b"} becomes "a\nb".
      for (std::size_t i = 0; i < multi->size(); ++i) text += (i == 0 ? "" : "\n") + (*multi)[i];
    } else {
      return std::nullopt;
    }
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  return std::nullopt;
}

std::optional<std::string> unquoted_executable(std::string_view text) {
  std::string_view path = text::trim_white_space(text);
  while (!path.empty() && path.front() == '"') path.remove_prefix(1);
  while (!path.empty() && path.back() == '"') path.remove_suffix(1);
  // Only the test uses the lower-cased copy; the returned path keeps its case.
  if (!text::to_lower(path).ends_with(".exe")) return std::nullopt;
  return std::string(path);
}

}  // namespace vantoro::apps
