#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/json/json.h"
#include "shared/result.h"

namespace vantoro::records {

// How a list of apps or websites applies: only the listed ones allowed, or the listed ones blocked.
enum class Mode { Allowlist, Blocklist };

// A focus profile: what a focus session or a lesson lets the student use. The service never edits
// one; it reads profiles from plans and passes them on.
struct Profile {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon_name;
  Mode app_mode = Mode::Allowlist;
  std::vector<std::string> app_exceptions;
  Mode web_mode = Mode::Allowlist;
  // Both website lists are kept whichever mode is set.
  std::vector<std::string> web_allowed;
  std::vector<std::string> web_blocked;
  // Where the profile was made, as the backend records it; left out when written while absent.
  std::optional<std::string> app_source;
  // Carried unchanged, never interpreted.
  std::vector<std::string> ipad_vaults;

  bool operator==(const Profile&) const = default;
};

// "allowlist" or "blocklist".
std::string_view mode_name(Mode mode);

}  // namespace vantoro::records

template <>
struct vantoro::json::ValueEnum<vantoro::records::Mode> {
  static constexpr std::array<std::string_view, 2> names = {"allowlist", "blocklist"};
};

template <>
struct vantoro::json::Record<vantoro::records::Profile> {
  using T = vantoro::records::Profile;
  static constexpr std::string_view description = "struct Profile";
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("name", &T::name),
      field("description", &T::description),
      field("color", &T::color),
      field("icon_name", &T::icon_name),
      field("app_mode", &T::app_mode),
      field("app_exceptions", &T::app_exceptions),
      field("web_mode", &T::web_mode),
      field("web_allowed", &T::web_allowed),
      field("web_blocked", &T::web_blocked),
      field("app_source", &T::app_source, with_default | omit_when_absent),
      field("ipad_vaults", &T::ipad_vaults, with_default),
  };
};
