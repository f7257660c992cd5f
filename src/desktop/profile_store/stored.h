#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "shared/json/json.h"
#include "shared/result.h"

// The content of one profile file: a version and the front end's profiles, kept as they came.
namespace vantoro::desktop::profile_store {

// The only version this program writes and reads back.
inline constexpr std::uint32_t kStoredVersion = 1;

struct Stored {
  std::uint32_t version = 0;
  std::vector<json::Value> profiles;

  bool operator==(const Stored&) const = default;
};

// The text of a profile file: one JSON document, members by name (each at most once, no other) or
// [version, profiles]; errors name their line and column.
Result<Stored> stored_from_text(std::string_view text);

// Compact, version first, the members of every profile object in byte order of their keys.
std::string stored_to_text(const Stored& stored);

}  // namespace vantoro::desktop::profile_store

template <>
struct vantoro::json::Record<vantoro::desktop::profile_store::Stored> {
  using T = vantoro::desktop::profile_store::Stored;
  static constexpr std::string_view description = "struct Stored";
  static constexpr auto fields = std::tuple{field("version", &T::version), field("profiles", &T::profiles)};
};
