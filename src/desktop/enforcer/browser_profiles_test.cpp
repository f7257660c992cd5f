// Browser profiles read from fixture files on a fresh root: the user-data folder and its policy, Local State,
// the two preference files, Firefox's roots and profiles.ini, the parsers' verdicts and the caches.
#include "desktop/enforcer/browser_profiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/files.h"
#include "shared/nmh/manifest.h"
#include "testing/temp_root.h"

namespace vantoro::desktop::enforcer {
namespace {

using ::testing::ElementsAre;

// Made-up LOCALAPPDATA and APPDATA values fed through the fixture's variables; kChromeData is the
// default folder user_data_folder derives from them.
constexpr std::string_view kLocal = R"(C:\Users\a\AppData\Local)";
constexpr std::string_view kRoaming = R"(C:\Users\a\AppData\Roaming)";
const std::string kChromeData = std::string(kLocal) + R"(\Google\Chrome\User Data)";

// The path field makes the entry count as installed; FIELDS is appended after it and so must start
// with a comma.
std::string chromium_entry(std::string_view id, std::string_view fields) {
  return "\"" + std::string(id) + "\":{\"path\":\"x\"" + std::string(fields) + "}";
}
// A preferences file listing the first store id with FIELDS (such as ,"state":0).
std::string prefs(std::string_view fields) {
  return R"({"extensions":{"settings":{)" + chromium_entry(nmh::kChromiumExtensionIds[0], fields) + "}}}";
}
// With no state and no disable_reasons this parses as Enabled; state 0 makes kDisabled parse as
// Disabled.
const std::string kEnabled = prefs("");
const std::string kDisabled = prefs(R"(,"state":0)");

class BrowserProfilesTest : public ::testing::Test {
 protected:
  void put(const std::string& path, std::string_view content) {
    // Creates the parent folder, cut at the last backslash, before writing.
    ASSERT_TRUE(platform::create_directories(path.substr(0, path.rfind('\\'))));
    ASSERT_TRUE(platform::write_file(path, content));
  }
  // A nullopt file is left as it is, neither written nor removed.
  void chrome_profile(std::string_view dir, std::optional<std::string> secure,
                      std::optional<std::string> plain, std::string folder = kChromeData) {
    if (secure) put(folder + "\\" + std::string(dir) + "\\Secure Preferences", *secure);
    if (plain) put(folder + "\\" + std::string(dir) + "\\Preferences", *plain);
  }
  ProfileList chrome() { return discovery.list_browser_profiles("chrome.exe"); }

  testing::TempRoot root;
  std::unique_ptr<platform::Registry> registry = platform::memory_registry();
  // The lookup reads this map on every call, so tests change the environment by editing it.
  std::map<std::string, std::string> variables{{"LOCALAPPDATA", std::string(kLocal)},
                                               {"APPDATA", std::string(kRoaming)}};
  BrowserDiscovery discovery{{*registry, [this](std::string_view name) -> std::optional<std::string> {
                                auto it = variables.find(std::string(name));
                                if (it == variables.end()) return std::nullopt;
                                return it->second;
                              }}};
};

// Local State's keys give the order Default, Profile 10, Profile 2. Profile 10 has no name, so its
// folder names it, and it is judged by Preferences because Secure Preferences is missing. Profile
// 2 has neither file, so it is off.
TEST_F(BrowserProfilesTest, ProfilesInKeyOrderNamedByTheirEntryAndOnlyForTheExactName) {
  put(kChromeData + "\\Local State",
      R"({"profile":{"info_cache":{"Profile 2":{"name":"Zwei"},"Default":{"name":"Person 1"},"Profile 10":{}}}})");
  chrome_profile("Default", kEnabled, std::nullopt);
  chrome_profile("Profile 10", std::nullopt, kEnabled);
  chrome_profile("Profile 2", std::nullopt, std::nullopt);
  EXPECT_THAT(chrome().value(), ElementsAre(BrowserProfile{"Default", "Person 1", true},
                                            BrowserProfile{"Profile 10", "Profile 10", true},
                                            BrowserProfile{"Profile 2", "Zwei", false}));
  // Only the exact lower-case name finds the browser.
  for (std::string_view other : {"Chrome.exe", " chrome.exe", "opera.exe", ""}) {
    EXPECT_EQ(discovery.list_browser_profiles(other), std::nullopt) << other;
  }
}

TEST_F(BrowserProfilesTest, SecurePreferencesDecideWhenTheyNameTheExtension) {
  put(kChromeData + "\\Local State", R"({"profile":{"info_cache":{"A":{},"B":{},"C":{},"D":{}}}})");
  // A is decided by Secure Preferences. B is off although Preferences enable it. C's Secure
  // Preferences parse but name nothing, so Preferences decide. D names the extension in neither
  // file.
  chrome_profile("A", kEnabled, "{}");       // enabled there, absent here
  chrome_profile("B", kDisabled, kEnabled);  // disabled there wins
  chrome_profile("C", "{}", kDisabled);      // not named there: Preferences decide
  chrome_profile("D", R"({"extensions":{}})", R"({"other":1})");
  auto list = chrome().value();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_TRUE(list[0].extension_enabled);
  EXPECT_FALSE(list[1].extension_enabled);
  EXPECT_FALSE(list[2].extension_enabled);
  EXPECT_FALSE(list[3].extension_enabled);
}

TEST_F(BrowserProfilesTest, DamagedFilesGiveNoListForTheWholeBrowser) {
  put(kChromeData + "\\Local State", R"({"profile":{"info_cache":{"A":{},"B":{}}}})");
  chrome_profile("A", kEnabled, std::nullopt);
  // B's broken Secure Preferences withhold the list although A alone would be fine.
  chrome_profile("B", "{broken", kEnabled);
  EXPECT_EQ(chrome(), std::nullopt);
  // Nested beyond the reader's limit inside a kept value: unparsable, not a crash.
  chrome_profile("B", std::nullopt, std::nullopt);
  // The deep nesting sits in an entry under extensions.settings, which the reader must keep, so
  // the file is unparsable.
  put(kChromeData + "\\B\\Secure Preferences",
      R"({"extensions":{"settings":{"x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}}}");
  EXPECT_EQ(chrome(), std::nullopt);
  // Skipped keys may nest any depth.
  put(kChromeData + "\\B\\Secure Preferences",
      R"({"skipped":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}");
  // The same depth under a skipped key parses; B's file names nothing, so its Preferences decide
  // and the list returns.
  EXPECT_TRUE(chrome().has_value());
  // Local State of the wrong shape, or without profiles.
  for (std::string_view state : {R"({"profile":null})", R"({"profile":{"info_cache":{}}})", "[]x", "{}"}) {
    put(kChromeData + "\\Local State", state);
    EXPECT_EQ(chrome(), std::nullopt) << state;
  }
}

TEST_F(BrowserProfilesTest, UserDataDirPolicy) {
  // Chrome's policy key under each hive; HKLM is read first.
  const std::string hklm = R"(HKEY_LOCAL_MACHINE\SOFTWARE\Policies\Google\Chrome)";
  const std::string hkcu = R"(HKEY_CURRENT_USER\SOFTWARE\Policies\Google\Chrome)";
  const std::string custom = std::string(kLocal) + R"(\Custom)";
  put(custom + "\\Local State", R"({"profile":{"info_cache":{"Default":{}}}})");
  chrome_profile("Default", kEnabled, std::nullopt, custom);
  // Only HKCU holds a policy, so ${local_app_data} expands to kLocal and the custom folder is
  // read.
  ASSERT_TRUE(
      registry->set_value(hkcu, "UserDataDir", platform::RegValue::sz(R"(${local_app_data}\Custom)")));
  EXPECT_TRUE(chrome().has_value());  // no "User Data" added
  // A DWORD under HKLM is passed over; a text there wins.
  ASSERT_TRUE(registry->set_value(hklm, "UserDataDir", platform::RegValue::dword(1)));
  EXPECT_TRUE(chrome().has_value());
  ASSERT_TRUE(registry->set_value(hklm, "UserDataDir", platform::RegValue::sz(R"(C:\Nowhere)")));
  // HKLM's text now wins and points to a folder without Local State, so there is no list.
  EXPECT_EQ(chrome(), std::nullopt);
  // A placeholder whose variable is not set stays in the folder's name.
  const std::string literal = R"(C:\${user_name}\Data)";
  put(literal + "\\Local State", R"({"profile":{"info_cache":{"Default":{}}}})");
  // USERNAME is not among the variables, so the folder keeps ${user_name} literally; its Default
  // profile has no preference files and is listed as off.
  ASSERT_TRUE(registry->set_value(hklm, "UserDataDir", platform::RegValue::sz(literal)));
  EXPECT_TRUE(chrome().has_value());
  // Without policy and LOCALAPPDATA there is no folder.
  ASSERT_TRUE(registry->delete_value(hklm, "UserDataDir"));
  ASSERT_TRUE(registry->delete_value(hkcu, "UserDataDir"));
  variables.erase("LOCALAPPDATA");
  EXPECT_EQ(chrome(), std::nullopt);
}

TEST_F(BrowserProfilesTest, UnchangedFilesAreNotParsedAgain) {
  put(kChromeData + "\\Local State", R"({"profile":{"info_cache":{"Default":{}}}})");
  chrome_profile("Default", "{}", kEnabled);
  ASSERT_TRUE(chrome().has_value());
  // Three parses: Local State, Secure Preferences, and Preferences, which is read because Secure
  // Preferences does not name the extension.
  EXPECT_EQ(discovery.files_parsed(), 3u);
  ASSERT_TRUE(chrome().has_value());
  // With the stamps unchanged, every file comes from the caches.
  EXPECT_EQ(discovery.files_parsed(), 3u);
  chrome_profile("Default", std::nullopt, kDisabled);  // another size
  EXPECT_FALSE(chrome()->front().extension_enabled);
  // Only Preferences changed size, so it alone is parsed again, and its Disabled result reaches
  // the profile.
  EXPECT_EQ(discovery.files_parsed(), 4u);
}

TEST(ChromiumExtensionState, EntryFields) {
  // Traced through state_flag and has_disable_reasons: -1 is a signed number and turns it off,
  // while 1.0 is a float and "0" no number, so both leave it on. 0.0 and false are disable
  // reasons, because only an integer zero is not.
  const std::pair<std::string_view, ExtensionFileState> cases[] = {
      {"", ExtensionFileState::Enabled},
      {R"(,"state":1)", ExtensionFileState::Enabled},
      {R"(,"state":0)", ExtensionFileState::Disabled},
      {R"(,"state":-1)", ExtensionFileState::Disabled},
      {R"(,"state":1.0)", ExtensionFileState::Enabled},
      {R"(,"state":"0")", ExtensionFileState::Enabled},
      {R"(,"state":18446744073709551615)", ExtensionFileState::Enabled},
      {R"(,"disable_reasons":[])", ExtensionFileState::Enabled},
      {R"(,"disable_reasons":null)", ExtensionFileState::Enabled},
      {R"(,"disable_reasons":0)", ExtensionFileState::Enabled},
      {R"(,"disable_reasons":[1])", ExtensionFileState::Disabled},
      {R"(,"disable_reasons":2)", ExtensionFileState::Disabled},
      {R"(,"disable_reasons":0.5)", ExtensionFileState::Disabled},
      {R"(,"disable_reasons":0.0)", ExtensionFileState::Disabled},
      {R"(,"disable_reasons":"")", ExtensionFileState::Disabled},
      {R"(,"disable_reasons":false)", ExtensionFileState::Disabled},
  };
  for (const auto& [fields, expected] : cases)
    EXPECT_EQ(chromium_extension_state(prefs(fields)), expected) << fields;

  const std::string both = R"({"extensions":{"settings":{)" +
                           chromium_entry(nmh::kChromiumExtensionIds[0], R"(,"state":0)") + "," +
                           chromium_entry(nmh::kChromiumExtensionIds[1], "") + "}}}";
  // The first id is off but the second is enabled, and any enabled id decides.
  EXPECT_EQ(chromium_extension_state(both), ExtensionFileState::Enabled);
  const std::string no_path =
      R"({"extensions":{"settings":{")" + std::string(nmh::kChromiumExtensionIds[0]) + R"(":{"state":1}}}})";
  // Without a path the entry is not counted as installed.
  EXPECT_EQ(chromium_extension_state(no_path), ExtensionFileState::NotMentioned);
  EXPECT_EQ(chromium_extension_state(R"({"extensions":{"settings":{"abc":{"path":"x"}}}})"),
            ExtensionFileState::NotMentioned);
  // Empty or truncated text, a wrong type at extensions or settings, and a duplicated key all fail
  // to parse.
  for (std::string_view bad : {"", "{", R"({"extensions":null})", R"({"extensions":{"settings":[]}})",
                               R"({"extensions":{},"extensions":{}})"}) {
    EXPECT_EQ(chromium_extension_state(bad), ExtensionFileState::Unparsable) << bad;
  }
}

TEST(FirefoxExtensionState, FirstEntryOfTheExtensionDecides) {
  const std::string id = "\"id\":\"" + std::string(nmh::kFirefoxExtensionId) + "\"";
  // "no" and 1 are not JSON booleans, so they disable nothing; only the first entry with the id is
  // judged, whatever follows it.
  const std::pair<std::string, ExtensionFileState> cases[] = {
      {"[{" + id + "}]", ExtensionFileState::Enabled},
      {"[{" + id + ",\"active\":false}]", ExtensionFileState::Disabled},
      {"[{" + id + ",\"active\":\"no\",\"userDisabled\":1}]", ExtensionFileState::Enabled},
      {"[{" + id + ",\"softDisabled\":true}]", ExtensionFileState::Disabled},
      {"[{" + id + ",\"appDisabled\":true},{" + id + "}]", ExtensionFileState::Disabled},
      {"[{" + id + "},{" + id + ",\"userDisabled\":true}]", ExtensionFileState::Enabled},
      {R"([{"id":"other@x"},5,null])", ExtensionFileState::NotMentioned},
  };
  for (const auto& [addons, expected] : cases) {
    EXPECT_EQ(firefox_extension_state(R"({"schemaVersion":36,"addons":)" + addons + "}"), expected) << addons;
  }
  // A file without addons parses and names nothing; addons given as an object fails to parse.
  EXPECT_EQ(firefox_extension_state("{}"), ExtensionFileState::NotMentioned);
  EXPECT_EQ(firefox_extension_state(R"({"addons":{}})"), ExtensionFileState::Unparsable);
}

TEST(ProfilesIni, Sections) {
  // General and Install sections are skipped. Profile0 uses CRLF endings and a relative
  // forward-slash Path, and Profile1 is absolute. Profile2 has no Path and is dropped. Profile3
  // trims spaces and takes its Path as its name. A line without = is ignored.
  const std::string text =
      "[General]\r\nStartWithLastProfile=1\r\n\r\n"
      "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/abc.default\r\n"
      "[Profile1]\nName=abs\nIsRelative=0\nPath=D:\\FF\\p\n"
      "[Profile2]\nName=nopath\n"
      "[Profile3]\n Path = p3 \nignored line\n"
      "[Profile]\nName=short\nPath=x\n"  // "[Profile" is all it takes

      "[Install4F96D1932A9F858E]\nDefault=Profiles/abc.default\n";
  EXPECT_THAT(
      parse_profiles_ini(text, R"(C:\R)"),
      ElementsAre(IniProfile{"default", R"(C:\R\Profiles/abc.default)"}, IniProfile{"abs", R"(D:\FF\p)"},
                  IniProfile{"p3", R"(C:\R\p3)"}, IniProfile{"short", R"(C:\R\x)"}));
}

TEST_F(BrowserProfilesTest, FirefoxProfilesFromBothRoots) {
  // The classic root under APPDATA, and a store root found by its Mozilla.Firefox_ package folder
  // under LOCALAPPDATA.
  const std::string classic = std::string(kRoaming) + R"(\Mozilla\Firefox)";
  const std::string store =
      std::string(kLocal) + R"(\Packages\Mozilla.Firefox_n80bbvh6b1yt2\LocalCache\Roaming\Mozilla\Firefox)";
  const std::string on = R"({"addons":[{"id":")" + std::string(nmh::kFirefoxExtensionId) + R"("}]})";
  put(classic + "\\profiles.ini",
      "[Profile0]\nName=Schule\nPath=Profiles/a\n[Profile1]\nName=ohne\nPath=Profiles/b\n");
  // Only Profiles/a has prefs.js, so Profiles/b drops out although it lists the extension.
  put(classic + "\\Profiles/a\\prefs.js", "");
  put(classic + "\\Profiles/a\\extensions.json", on);
  put(classic + "\\Profiles/b\\extensions.json", on);  // no prefs.js: not a profile
  // The store profile has no Name, so its Path names it, and it has no extensions.json, so it is
  // listed as off.
  put(store + "\\profiles.ini", "[Profile0]\nPath=Profiles/s\n");
  put(store + "\\Profiles/s\\prefs.js", "");
  put(std::string(kLocal) +
          R"(\Packages\mozilla.firefox_other\LocalCache\Roaming\Mozilla\Firefox\profiles.ini)",
      "[Profile0]\nPath=x\n");  // the prefix is case-sensitive
  // The classic root comes first, then the package roots.
  EXPECT_THAT(discovery.list_browser_profiles("firefox.exe").value(),
              ElementsAre(BrowserProfile{"Schule", "Schule", true},
                          BrowserProfile{"Profiles/s", "Profiles/s", false}));
  // One damaged extensions.json withholds the whole Firefox list.
  put(store + "\\Profiles/s\\extensions.json", "nope");
  EXPECT_EQ(discovery.list_browser_profiles("firefox.exe"), std::nullopt);
  variables.clear();
  // Without APPDATA and LOCALAPPDATA there is no root, hence no profile and no list.
  EXPECT_EQ(discovery.list_browser_profiles("firefox.exe"), std::nullopt);
}

TEST(BrowserDisplayName, TableAndFileNames) {
  // Upper-case names are lower-cased before the table lookup. Outside the table, .exe is cut and
  // only a leading ASCII letter is raised, so 7zip stays as it is and .exe alone becomes empty.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"MSEDGE.EXE", "Microsoft Edge"},
      {"chrome.exe", "Chrome"},
      {"opera.exe", "Opera"},
      {"Vivaldi.EXE", "Vivaldi"},
      {"app", "App"},
      {".exe", ""},
      {"7zip.exe", "7zip"},
  };
  for (const auto& [exe, name] : cases) EXPECT_EQ(browser_display_name(exe), name) << exe;
}

}  // namespace
}  // namespace vantoro::desktop::enforcer
