#include "shared/records/profile.h"

namespace vantoro::records {

std::string_view mode_name(Mode mode) { return json::ValueEnum<Mode>::names[static_cast<std::size_t>(mode)]; }

Result<Profile> read_profile(std::string_view text) { return json::from_text<Profile>(text); }

Result<Profile> profile_from_value(const json::Value& value) { return json::from_value<Profile>(value); }

Result<Mode> read_mode_tag(std::string_view text) { return json::from_text<Mode>(text); }

Result<Mode> parse_mode(const json::Value& value) { return json::from_value<Mode>(value); }

std::string write_profile(const Profile& profile) { return json::to_string(profile); }

std::string write_mode(Mode mode) { return json::to_string(mode); }

json::Value profile_to_value(const Profile& profile) { return json::to_value(profile); }

}  // namespace vantoro::records
