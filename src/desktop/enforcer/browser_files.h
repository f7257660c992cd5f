#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shared/json/json.h"

// The parts of the browsers' own files that discovery reads. Keys not named here are skipped whatever they
// hold (without recursion); a named key given twice, or of the wrong kind, makes the file unparsable; what is
// kept obeys the reader's nesting limit.
namespace vantoro::desktop::enforcer::browser_files {

// A member's name as a template argument.
template <std::size_t N>
struct MemberName {
  constexpr MemberName(const char (&text)[N]) { std::copy_n(text, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
  char chars[N]{};
};

// An object of which only the member KEY is read (absent: empty).
template <MemberName Key, class T>
struct Only {
  T value;
};

// "Local State" of a Chromium-family browser: profile.info_cache, each profile folder's entry.
using LocalState = Only<"profile", Only<"info_cache", std::map<std::string, json::Value>>>;

// "Secure Preferences" and "Preferences" of a profile: extensions.settings, each extension's entry by id.
using Prefs = Only<"extensions", Only<"settings", std::map<std::string, json::Value>>>;

// Firefox's "extensions.json": its addons.
using FirefoxExtensions = Only<"addons", std::vector<json::Value>>;

}  // namespace vantoro::desktop::enforcer::browser_files

namespace vantoro::json {

template <desktop::enforcer::browser_files::MemberName Key, class V>
struct Record<desktop::enforcer::browser_files::Only<Key, V>> {
  using T = desktop::enforcer::browser_files::Only<Key, V>;
  static constexpr std::string_view description = "struct Only";
  static constexpr auto fields = std::tuple{field(Key.view(), &T::value, with_default)};
};

}  // namespace vantoro::json
