#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/registry.h"

// Which profiles each supported browser has for this user and whether the protection extension is installed
// and enabled in each, read from the browsers' own files (never written, no browser asked). No list means the
// state cannot be told (an unknown browser, no profile data, a damaged deciding file); a list is never empty.
namespace vantoro::desktop::enforcer {

struct BrowserProfile {
  std::string dir;   // Chromium: the folder in the user-data folder; Firefox: a copy of name
  std::string name;  // what the browser shows
  bool extension_enabled = false;
  bool operator==(const BrowserProfile&) const = default;
};
using ProfileList = std::optional<std::vector<BrowserProfile>>;

// The outcome of checking one browser file for the extension; the numbers are what the cache keeps.
enum class ExtensionFileState : std::uint8_t {
  NotMentioned = 0,
  Enabled = 1,
  Disabled = 2,
  Unparsable = 3,
  FileMissing = 4,
  FileUnreadable = 5,
};

// The supported browsers in their fixed order, with the names they are shown by.
struct SupportedBrowser {
  std::string_view exe;
  std::string_view display_name;
};
inline constexpr SupportedBrowser kSupportedBrowsers[] = {{"chrome.exe", "Chrome"},
                                                          {"msedge.exe", "Microsoft Edge"},
                                                          {"brave.exe", "Brave"},
                                                          {"firefox.exe", "Firefox"}};

// The shown name of a browser's executable: the table's, else the file name without ".exe", its first ASCII
// letter upper-cased.
std::string browser_display_name(std::string_view exe);

// The extension's state in a Chromium "Secure Preferences" or "Preferences" file.
ExtensionFileState chromium_extension_state(std::string_view bytes);
// The extension's state in a Firefox "extensions.json".
ExtensionFileState firefox_extension_state(std::string_view bytes);

// One profile section of profiles.ini: its name and folder (ROOT joined with a relative path).
struct IniProfile {
  std::string name;
  std::string folder;
  bool operator==(const IniProfile&) const = default;
};
std::vector<IniProfile> parse_profiles_ini(std::string_view text, std::string_view root);

// Where the browsers' settings come from: the registry (UserDataDir policies) and the environment
// (LOCALAPPDATA, APPDATA, USERPROFILE, USERNAME) as Windows path text.
struct DiscoverySources {
  platform::Registry& registry;
  platform::VariableLookup variables;
};

class BrowserDiscovery {
 public:
  explicit BrowserDiscovery(DiscoverySources sources) : sources_(std::move(sources)) {}

  // EXE must be one of the four lower-case names; anything else gives no list.
  ProfileList list_browser_profiles(std::string_view exe);
  // The Chromium-family reader for a data folder below LOCALAPPDATA and a policy folder below
  // SOFTWARE\Policies.
  ProfileList read_chromium_profiles(std::string_view data_folder, std::string_view policy_folder);

  using Parser = ExtensionFileState (*)(std::string_view bytes);
  // The state of the file at PATH (a Windows path); a file whose last-write time and size are unchanged is
  // not read or parsed again.
  ExtensionFileState check_extension_file(const std::string& path, Parser parser);

  // How many browser files were parsed so far.
  std::uint64_t files_parsed() const { return files_parsed_.load(); }

 private:
  using ProfilePairs = std::optional<std::vector<std::pair<std::string, std::string>>>;
  std::optional<std::string> user_data_folder(std::string_view data_folder, std::string_view policy_folder);
  ProfilePairs local_state_profiles(const std::string& path);
  ProfileList read_firefox_profiles();
  std::optional<std::string> variable(std::string_view name) const;

  struct FileStamp {
    std::chrono::system_clock::time_point modified;
    std::uint64_t size = 0;
    bool operator==(const FileStamp&) const = default;
  };
  DiscoverySources sources_;
  std::atomic<std::uint64_t> files_parsed_{0};
  std::mutex extension_file_mutex_;
  std::map<std::string, std::pair<FileStamp, ExtensionFileState>> extension_file_cache_;
  std::mutex local_state_mutex_;
  std::map<std::string, std::pair<FileStamp, ProfilePairs>> local_state_cache_;
};

// The process's discovery over the system registry and the process environment.
BrowserDiscovery& browser_discovery();

}  // namespace vantoro::desktop::enforcer
