/*
 * Finds each supported browser's profiles and whether the protection extension is enabled in each,
 * by reading the browsers' own files. list_browser_profiles dispatches on the exact executable
 * name. Chromium browsers resolve their user-data folder (policy first, else LOCALAPPDATA), take
 * profile folders from Local State, and judge each profile from Secure Preferences, then
 * Preferences. Firefox reads profiles.ini in each root and each profile's extensions.json.
 * BrowserDiscovery caches Local State results and extension-file states by path, last-write time
 * and size, each cache behind its own mutex, and a damaged deciding file gives no list for the
 * whole browser.
 */
#include "desktop/enforcer/browser_profiles.h"

#include <limits>

#include "desktop/core/registry_string.h"
#include "desktop/enforcer/browser_files.h"
#include "platform/files.h"
#include "shared/nmh/manifest.h"
#include "shared/text/unicode.h"
#include "shared/text/utf8.h"

namespace vantoro::desktop::enforcer {

namespace {

struct ChromiumBrowser {
  std::string_view exe;
  std::string_view data_folder;    // below %LOCALAPPDATA%
  std::string_view policy_folder;  // below SOFTWARE\Policies
};
// Brave's policy folder differs from its data folder, so both are kept per browser.
constexpr ChromiumBrowser kChromiumBrowsers[] = {
    {"chrome.exe", R"(Google\Chrome)", R"(Google\Chrome)"},
    {"msedge.exe", R"(Microsoft\Edge)", R"(Microsoft\Edge)"},
    {"brave.exe", R"(BraveSoftware\Brave-Browser)", R"(BraveSoftware\Brave)"},
};

// The placeholders a UserDataDir policy may hold, in the order they are replaced.
constexpr std::pair<std::string_view, std::string_view> kUserDataDirPlaceholders[] = {
    {"${local_app_data}", "LOCALAPPDATA"},
    {"${roaming_app_data}", "APPDATA"},
    {"${user_home}", "USERPROFILE"},
    {"${user_name}", "USERNAME"},
};

// HKLM is read first, so a machine policy wins over a user policy; a hive where
// read_registry_string returns nothing, as for a missing value or the DWORD in the tests, is
// passed over.
constexpr std::string_view kPolicyHives[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};
constexpr std::string_view kFirefoxPackagePrefix = "Mozilla.Firefox_";

std::string join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += '\\';
  path += name;
  return path;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains FROM is not
  // expanded again; replacing ${user_home} with C:\Users\a continues 10 characters after the
  // match.
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

// "state": only an integer other than 1 turns it off.
bool state_flag(const json::Value& entry) {
  const json::Value* state = entry.find("state");
  const json::Number* n = state ? state->as_number() : nullptr;
  // A missing state, or one that is not a number such as the text "0", leaves the extension on.
  if (n == nullptr) return true;
  // Only an integer within int64 other than 1 turns it off: an unsigned value above that range,
  // such as 18446744073709551615, and any float, such as 1.0 or 0.0, leave it on.
  switch (n->kind()) {
    case json::Number::Kind::Unsigned:
      if (n->as_unsigned() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return true;
      return n->as_unsigned() == 1;
    case json::Number::Kind::Signed:
      return false;  // negative, so not 1
    case json::Number::Kind::Float:
      return true;
  }
  return true;
}

bool has_disable_reasons(const json::Value& entry) {
  const json::Value* reasons = entry.find("disable_reasons");
  if (reasons == nullptr || reasons->is_null()) return false;
  if (const json::Array* list = reasons->as_array()) return !list->empty();
  // A number counts as reasons unless it is an integer zero, so 0.0 and 0.5 disable; any other
  // type, such as a string or false, also disables.
  if (const json::Number* n = reasons->as_number()) {
    const bool integer_zero = (n->kind() == json::Number::Kind::Unsigned && n->as_unsigned() == 0) ||
                              (n->kind() == json::Number::Kind::Signed && n->as_signed() == 0);
    return !integer_zero;
  }
  return true;
}

// Only real JSON booleans count, so "active":"no" or "userDisabled":1 changes nothing.
bool is_json_true(const json::Value* value) { return value && value->as_bool() && *value->as_bool(); }
bool is_json_false(const json::Value* value) { return value && value->as_bool() && !*value->as_bool(); }

}  // namespace

std::string browser_display_name(std::string_view exe) {
  std::string lower = text::to_lower(exe);
  for (const auto& browser : kSupportedBrowsers) {
    if (browser.exe == lower) return std::string(browser.display_name);
  }
  // Outside the table, the lower-cased name loses a trailing .exe and only a leading ASCII letter
  // is upper-cased: opera.exe gives Opera, 7zip.exe stays 7zip, and .exe alone gives an empty
  // name.
  if (lower.ends_with(".exe")) lower.resize(lower.size() - 4);
  if (!lower.empty() && lower[0] >= 'a' && lower[0] <= 'z')
    lower[0] = static_cast<char>(lower[0] - 'a' + 'A');
  return lower;
}

ExtensionFileState chromium_extension_state(std::string_view bytes) {
  auto prefs = json::from_text<browser_files::Prefs>(bytes);
  if (!prefs) return ExtensionFileState::Unparsable;
  const auto& settings = prefs->value.value;  // extensions.settings
  bool listed = false;
  // Store ids are tried in table order and the first enabled one decides, so an id disabled with
  // state 0 is outvoted by another id that is enabled.
  for (std::string_view id : nmh::kChromiumExtensionIds) {
    auto it = settings.find(std::string(id));
    if (it == settings.end() || it->second.find("path") == nullptr) continue;
    listed = true;
    if (state_flag(it->second) && !has_disable_reasons(it->second)) return ExtensionFileState::Enabled;
  }
  return listed ? ExtensionFileState::Disabled : ExtensionFileState::NotMentioned;
}

ExtensionFileState firefox_extension_state(std::string_view bytes) {
  auto extensions = json::from_text<browser_files::FirefoxExtensions>(bytes);
  if (!extensions) return ExtensionFileState::Unparsable;
  for (const json::Value& addon : extensions->value) {
    const json::Value* id = addon.find("id");
    // The first entry with the extension's id decides, and later duplicates are never looked at;
    // entries whose id is missing or not text are skipped.
    if (id == nullptr || id->as_string() == nullptr || *id->as_string() != nmh::kFirefoxExtensionId) continue;
    const bool disabled = is_json_true(addon.find("userDisabled")) ||
                          is_json_true(addon.find("appDisabled")) ||
                          is_json_true(addon.find("softDisabled")) || is_json_false(addon.find("active"));
    return disabled ? ExtensionFileState::Disabled : ExtensionFileState::Enabled;
  }
  return ExtensionFileState::NotMentioned;
}

std::vector<IniProfile> parse_profiles_ini(std::string_view text, std::string_view root) {
  std::vector<IniProfile> profiles;
  bool in_profile = false;
  bool relative = true;
  std::optional<std::string> name, path;
  // Emits the collected section only if it had a Path, named by that Path when Name is absent, and
  // clears both for the next section.
  auto finish = [&] {
    if (path) {
      std::string folder = relative ? join(root, *path) : *path;
      profiles.push_back({name ? *name : *path, std::move(folder)});
    }
    name.reset();
    path.reset();
  };
  std::size_t start = 0;
  // Using <= lets a last line without a newline be read; a text ending in a newline ends with one
  // empty line that changes nothing.
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text::trim_white_space(text.substr(start, end - start));
    start = end + 1;
    if (line.starts_with("[")) {
      if (in_profile) finish();
      relative = true;
      // Any header starting with [Profile, [Profile] included, opens a profile, while others such
      // as [General] or Install sections are skipped; IsRelative resets to relative for each
      // section.
      in_profile = line.size() > 7 && line.starts_with("[Profile");
      continue;
    }
    if (!in_profile) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = text::trim_white_space(line.substr(0, equals));
    const std::string_view value = text::trim_white_space(line.substr(equals + 1));
    if (key == "Name") {
      name = std::string(value);
    } else if (key == "Path") {
      path = std::string(value);
    } else if (key == "IsRelative") {
      relative = value != "0";
    }
  }
  if (in_profile) finish();
  return profiles;
}

std::optional<std::string> BrowserDiscovery::variable(std::string_view name) const {
  return sources_.variables(name);
}

ExtensionFileState BrowserDiscovery::check_extension_file(const std::string& path, Parser parser) {
  // A file that cannot be stat'ed is FileMissing when it does not exist, else FileUnreadable;
  // neither outcome is cached.
  auto info = platform::file_info_following_links(path);
  if (!info)
    return platform::path_exists(path) ? ExtensionFileState::FileUnreadable : ExtensionFileState::FileMissing;
  const FileStamp stamp{info->modified, info->size};
  // Held across the read and the parse, so two threads needing the same file parse it once.
  std::lock_guard lock(extension_file_mutex_);
  // A hit is decided by path, last-write time and size alone; a changed size, as in the cache
  // test, forces a new parse.
  if (auto it = extension_file_cache_.find(path);
      it != extension_file_cache_.end() && it->second.first == stamp) {
    return it->second.second;
  }
  auto bytes = platform::read_file(path);
  if (!bytes) return ExtensionFileState::FileUnreadable;
  ++files_parsed_;
  const ExtensionFileState state = parser(*bytes);
  // Unparsable results are cached too, so a damaged file is not parsed again until its stamp
  // changes.
  extension_file_cache_[path] = {stamp, state};
  return state;
}

std::optional<std::string> BrowserDiscovery::user_data_folder(std::string_view data_folder,
                                                              std::string_view policy_folder) {
  const std::string key = R"(SOFTWARE\Policies\)" + std::string(policy_folder);
  for (std::string_view hive : kPolicyHives) {
    auto value = read_registry_string(sources_.registry, join(hive, key), "UserDataDir");
    if (!value) continue;
    std::string folder = std::move(*value);
    // Each placeholder is replaced with its variable when that is set; an unset one, such as
    // ${user_name} without USERNAME, stays in the folder name.
    for (const auto& [placeholder, name] : kUserDataDirPlaceholders) {
      if (auto replacement = variable(name)) replace_all(folder, placeholder, *replacement);
    }
    return folder;
  }
  auto local = variable("LOCALAPPDATA");
  if (!local || local->empty()) return std::nullopt;
  return join(join(*local, data_folder), "User Data");
}

BrowserDiscovery::ProfilePairs BrowserDiscovery::local_state_profiles(const std::string& path) {
  auto info = platform::file_info_following_links(path);
  if (!info) return std::nullopt;
  const FileStamp stamp{info->modified, info->size};
  std::lock_guard lock(local_state_mutex_);
  if (auto it = local_state_cache_.find(path); it != local_state_cache_.end() && it->second.first == stamp) {
    return it->second.second;
  }
  auto bytes = platform::read_file(path);
  if (!bytes) return std::nullopt;
  ++files_parsed_;
  ProfilePairs pairs;
  // A Local State that does not parse is cached and answered as no list; one that parses gives a
  // list, possibly empty, naming each folder by its entry's name when that is text, else by the
  // folder itself.
  if (auto state = json::from_text<browser_files::LocalState>(*bytes)) {
    pairs.emplace();
    for (const auto& [dir, entry] : state->value.value) {  // profile.info_cache
      const json::Value* name = entry.find("name");
      pairs->emplace_back(dir, name && name->as_string() ? *name->as_string() : dir);
    }
  }
  local_state_cache_[path] = {stamp, pairs};
  return pairs;
}

ProfileList BrowserDiscovery::read_chromium_profiles(std::string_view data_folder,
                                                     std::string_view policy_folder) {
  auto folder = user_data_folder(data_folder, policy_folder);
  if (!folder) return std::nullopt;
  auto pairs = local_state_profiles(join(*folder, "Local State"));
  // A missing, damaged or profile-less Local State all give no list, so a returned list is never
  // empty.
  if (!pairs || pairs->empty()) return std::nullopt;
  std::vector<BrowserProfile> profiles;
  for (auto& [dir, name] : *pairs) {
    const std::string profile_folder = join(*folder, dir);
    std::optional<bool> enabled;
    // Secure Preferences decides whenever it names the extension, and Preferences is then not read
    // at all.
    switch (check_extension_file(join(profile_folder, "Secure Preferences"), chromium_extension_state)) {
      case ExtensionFileState::Enabled:
        enabled = true;
        break;
      case ExtensionFileState::Disabled:
        enabled = false;
        break;
      case ExtensionFileState::Unparsable:
      case ExtensionFileState::FileUnreadable:
        // One unreadable or unparsable file withholds the list for the whole browser, not just
        // this profile.
        return std::nullopt;
      case ExtensionFileState::NotMentioned:
      case ExtensionFileState::FileMissing:
        break;
    }
    if (!enabled) {
      const auto state = check_extension_file(join(profile_folder, "Preferences"), chromium_extension_state);
      if (state == ExtensionFileState::Unparsable || state == ExtensionFileState::FileUnreadable)
        return std::nullopt;
      // Here only Enabled turns the extension on; a file that does not name it or is missing in
      // both places means off.
      enabled = state == ExtensionFileState::Enabled;
    }
    profiles.push_back({std::move(dir), std::move(name), *enabled});
  }
  return profiles;
}

ProfileList BrowserDiscovery::read_firefox_profiles() {
  std::vector<std::string> roots;
  if (auto roaming = variable("APPDATA"); roaming && !roaming->empty()) {
    roots.push_back(join(*roaming, R"(Mozilla\Firefox)"));
  }
  if (auto local = variable("LOCALAPPDATA"); local && !local->empty()) {
    const std::string packages = join(*local, "Packages");
    if (auto entries = platform::list_directory(packages)) {
      for (const auto& entry : *entries) {
        if (entry.starts_with(kFirefoxPackagePrefix)) {
          roots.push_back(join(join(packages, entry), R"(LocalCache\Roaming\Mozilla\Firefox)"));
        }
      }
    }
  }
  std::vector<BrowserProfile> profiles;
  for (const auto& root : roots) {
    auto ini = platform::read_file(join(root, "profiles.ini"));
    if (!ini || !text::is_valid_utf8(*ini)) continue;
    for (auto& entry : parse_profiles_ini(*ini, root)) {
      if (!platform::file_info_following_links(join(entry.folder, "prefs.js"))) continue;
      const auto state = check_extension_file(join(entry.folder, "extensions.json"), firefox_extension_state);
      if (state == ExtensionFileState::Unparsable || state == ExtensionFileState::FileUnreadable)
        return std::nullopt;
      // Firefox profiles have no separate folder key, so the name fills both fields; with no Name
      // it is the Path text.
      profiles.push_back({entry.name, entry.name, state == ExtensionFileState::Enabled});
    }
  }
  if (profiles.empty()) return std::nullopt;
  return profiles;
}

ProfileList BrowserDiscovery::list_browser_profiles(std::string_view exe) {
  for (const auto& browser : kChromiumBrowsers) {
    if (browser.exe == exe) return read_chromium_profiles(browser.data_folder, browser.policy_folder);
  }
  if (exe == "firefox.exe") return read_firefox_profiles();
  return std::nullopt;
}

BrowserDiscovery& browser_discovery() {
  // Built once on first call and shared by the whole process.
  static BrowserDiscovery discovery({platform::system_registry(), [](std::string_view name) {
                                       return platform::environment_variable(name);
                                     }});
  return discovery;
}

}  // namespace vantoro::desktop::enforcer
