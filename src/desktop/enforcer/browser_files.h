#pragma once

#include <map>
#include <string>
#include <vector>

#include "shared/json/json.h"

// The parts of the browsers' own files that discovery reads. Keys not named here are skipped whatever they
// hold (without recursion); a named key given twice, or of the wrong kind, makes the file unparsable; what is
// kept obeys the reader's nesting limit.
namespace vantoro::desktop::enforcer::browser_files {

// "Local State" of a Chromium-family browser.
struct LocalStateProfile {
  std::map<std::string, json::Value> info_cache;
};
struct LocalState {
  LocalStateProfile profile;
};

// "Secure Preferences" and "Preferences" of a profile.
struct PrefsExtensions {
  std::map<std::string, json::Value> settings;
};
struct Prefs {
  PrefsExtensions extensions;
};

// Firefox's "extensions.json".
struct FirefoxExtensions {
  std::vector<json::Value> addons;
};

}  // namespace vantoro::desktop::enforcer::browser_files

namespace vantoro::json {

template <>
struct Record<desktop::enforcer::browser_files::LocalStateProfile> {
  using T = desktop::enforcer::browser_files::LocalStateProfile;
  static constexpr std::string_view description = "struct LocalStateProfile";
  static constexpr auto fields = std::tuple{field("info_cache", &T::info_cache, with_default)};
};
template <>
struct Record<desktop::enforcer::browser_files::LocalState> {
  using T = desktop::enforcer::browser_files::LocalState;
  static constexpr std::string_view description = "struct LocalState";
  static constexpr auto fields = std::tuple{field("profile", &T::profile, with_default)};
};
template <>
struct Record<desktop::enforcer::browser_files::PrefsExtensions> {
  using T = desktop::enforcer::browser_files::PrefsExtensions;
  static constexpr std::string_view description = "struct PrefsExtensions";
  static constexpr auto fields = std::tuple{field("settings", &T::settings, with_default)};
};
template <>
struct Record<desktop::enforcer::browser_files::Prefs> {
  using T = desktop::enforcer::browser_files::Prefs;
  static constexpr std::string_view description = "struct Prefs";
  static constexpr auto fields = std::tuple{field("extensions", &T::extensions, with_default)};
};
template <>
struct Record<desktop::enforcer::browser_files::FirefoxExtensions> {
  using T = desktop::enforcer::browser_files::FirefoxExtensions;
  static constexpr std::string_view description = "struct FirefoxExtensions";
  static constexpr auto fields = std::tuple{field("addons", &T::addons, with_default)};
};

}  // namespace vantoro::json
