// Opening a page in a browser: the checks in their order with the texts the page gets, the App Paths lookup
// and the arguments the browser is started with.
#include "desktop/enforcer/open_url.h"

#include <gtest/gtest.h>

#include <map>

#include "desktop/enforcer/app_paths.h"
#include "platform/registry.h"

namespace vantoro::desktop::enforcer {
namespace {

constexpr std::string_view kStore = "https://chromewebstore.google.com/detail/vantoro/id";
constexpr std::string_view kChromePath = R"(C:\Program Files\Google\Chrome\Application\chrome.exe)";

// Joins HIVE, the App Paths key and EXE with backslashes, for example HKEY_LOCAL_MACHINE, then the
// key, then chrome.exe.
std::string app_paths_key(std::string_view hive, std::string_view exe) {
  return std::string(hive) + "\\" + std::string(kAppPathsKey) + "\\" + std::string(exe);
}

// One recorded call of the starter, compared whole, so the program path and every argument must
// match.
struct Started {
  std::string program;
  std::vector<std::string> arguments;
  bool operator==(const Started&) const = default;
};

class OpenUrlTest : public ::testing::Test {
 protected:
  // Chrome and Firefox get machine App Paths entries and Chrome gets two profiles; msedge.exe has
  // no entry, which the refusal rows rely on.
  void SetUp() override {
    set_app_path("HKEY_LOCAL_MACHINE", "chrome.exe", kChromePath);
    set_app_path("HKEY_LOCAL_MACHINE", "firefox.exe", R"(C:\Program Files\Mozilla Firefox\firefox.exe)");
    profiles["chrome.exe"] =
        std::vector<BrowserProfile>{{"Default", "Person 1", true}, {"Profile 3", "Schule", false}};
  }
  void set_app_path(std::string_view hive, std::string_view exe, std::string_view path) {
    ASSERT_TRUE(registry->set_value(app_paths_key(hive, exe), "", platform::RegValue::sz(std::string(path))));
  }
  Status open(std::string exe, std::string url, std::optional<std::string> profile = std::nullopt) {
    // The starter stub records each call and returns start_result, which stays a success unless a
    // test sets an error.
    const OpenUrlSources sources{
        *registry, [this](std::string_view exe) { return profiles[std::string(exe)]; }, prefixes,
        [this](const std::string& program, const std::vector<std::string>& arguments) {
          started.push_back({program, arguments});
          return start_result;
        }};
    return open_url_in_browser({std::move(exe), std::move(url), std::move(profile)}, sources);
  }

  std::unique_ptr<platform::Registry> registry = platform::memory_registry();
  std::map<std::string, ProfileList> profiles;
  const std::vector<std::string> prefixes{"https://chromewebstore.google.com/", "https://addons.mozilla.org/",
                                          "https://www.vantoro.invalid/"};
  std::vector<Started> started;
  Status start_result;
};

// Prefixes match byte for byte: another scheme, a changed case in the host, a leading blank, the
// root without its slash and a longer host all fail.
TEST_F(OpenUrlTest, RefusalsComeInOrderAndStartNothing) {
  struct Row {
    std::string exe;
    std::string url;
    std::optional<std::string> profile;
    std::string message;
  };
  // The first row has both a bad browser and a bad URL, which shows that the browser check comes
  // first; messages quote the exe as requested, blanks included.
  const Row rows[] = {
      {"opera.exe", "not even a URL", std::nullopt, "Nicht unterstützter Browser: opera.exe"},
      {" Opera.EXE ", std::string(kStore), std::nullopt, "Nicht unterstützter Browser:  Opera.EXE "},
      {"chrome", std::string(kStore), std::nullopt, "Nicht unterstützter Browser: chrome"},
      {"chrome.exe", "http://chromewebstore.google.com/detail/x", std::nullopt,
       "Nicht erlaubte URL: http://chromewebstore.google.com/detail/x"},
      {"chrome.exe", "https://ChromeWebStore.google.com/detail/x", std::nullopt,
       "Nicht erlaubte URL: https://ChromeWebStore.google.com/detail/x"},
      {"chrome.exe", " https://addons.mozilla.org/x", std::nullopt,
       "Nicht erlaubte URL:  https://addons.mozilla.org/x"},
      {"chrome.exe", "https://addons.mozilla.org", std::nullopt,
       "Nicht erlaubte URL: https://addons.mozilla.org"},
      {"chrome.exe", "https://addons.mozilla.org.evil.example/", std::nullopt,
       "Nicht erlaubte URL: https://addons.mozilla.org.evil.example/"},
      {"msedge.exe", std::string(kStore), std::nullopt, "Browser-Pfad für msedge.exe nicht gefunden"},
      {" MSEdge.exe", std::string(kStore), "Default", "Browser-Pfad für msedge.exe nicht gefunden"},
      {"chrome.exe", std::string(kStore), "default", "Unbekanntes Profil: default"},
      {"chrome.exe", std::string(kStore), "Person 1", "Unbekanntes Profil: Person 1"},
      {"chrome.exe", std::string(kStore), "", "Unbekanntes Profil: "},
      {"chrome.exe", std::string(kStore), "Default --incognito", "Unbekanntes Profil: Default --incognito"},
  };
  for (const Row& row : rows) {
    // A profile is matched only by its folder name, exactly: the lower-cased folder, the display
    // name, an empty name and a name with an appended switch are all refused.
    const Status opened = open(row.exe, row.url, row.profile);
    ASSERT_FALSE(opened) << row.exe << " " << row.url;
    EXPECT_EQ(opened.message(), row.message);
  }
  profiles["chrome.exe"] = std::nullopt;  // Local State unreadable
  // With no profile list at all, even a folder that was listed before is refused.
  EXPECT_EQ(open("chrome.exe", std::string(kStore), "Default").message(), "Unbekanntes Profil: Default");
  // None of the refusals reached the starter.
  EXPECT_TRUE(started.empty());
}

TEST_F(OpenUrlTest, TheBrowserStartsWithTheListedProfileThenTheUrl) {
  const std::string firefox_path = R"(C:\Program Files\Mozilla Firefox\firefox.exe)";
  struct Row {
    std::string exe;
    std::string url;
    std::optional<std::string> profile;
    Started expected;
  };
  // The name may carry blanks and a tab; a folder name with a space stays one argument; Firefox
  // drops any profile, even a quoted one; a URL with quotes and blanks is passed as one argument.
  const Row rows[] = {
      {" Chrome.EXE\t", std::string(kStore), std::nullopt, {std::string(kChromePath), {std::string(kStore)}}},
      {"chrome.exe",
       std::string(kStore),
       "Default",
       {std::string(kChromePath), {"--profile-directory=Default", std::string(kStore)}}},
      {"chrome.exe",
       std::string(kStore),
       "Profile 3",
       {std::string(kChromePath), {"--profile-directory=Profile 3", std::string(kStore)}}},
      {"chrome.exe",
       "https://www.vantoro.invalid/",
       std::nullopt,
       {std::string(kChromePath), {"https://www.vantoro.invalid/"}}},
      {"firefox.exe",
       "https://addons.mozilla.org/firefox/addon/vantoro/",
       "whatever \"quoted\"",
       {firefox_path, {"https://addons.mozilla.org/firefox/addon/vantoro/"}}},
      {"chrome.exe",
       R"(https://addons.mozilla.org/"a b" --incognito)",
       std::nullopt,
       {std::string(kChromePath), {R"(https://addons.mozilla.org/"a b" --incognito)"}}},
  };
  for (const Row& row : rows) {
    // Cleared for each row, so each comparison sees only that row's start.
    started.clear();
    ASSERT_TRUE(open(row.exe, row.url, row.profile)) << row.exe << " " << row.url;
    EXPECT_EQ(started, std::vector<Started>{row.expected}) << row.exe << " " << row.url;
  }
}

TEST_F(OpenUrlTest, AFailedStartNamesTheBrowserAndTheSystemError) {
  // The message names the trimmed, lower-cased browser, not the name as requested.
  start_result = make_error("No such file or directory (os error 2)");
  EXPECT_EQ(open(" Chrome.exe", std::string(kStore)).message(),
            "Konnte chrome.exe nicht öffnen: No such file or directory (os error 2)");
}

// The machine hive wins when its value is text; a DWORD there leaves the user hive's value in
// force.
TEST(LookupAppPath, TheMachineHiveWinsAndTheValueIsTakenAsStored) {
  auto registry = platform::memory_registry();
  const auto set = [&](std::string_view hive, platform::RegValue value) {
    ASSERT_TRUE(registry->set_value(app_paths_key(hive, "brave.exe"), "", value));
  };
  EXPECT_EQ(lookup_app_path(*registry, "brave.exe"), std::nullopt);
  set("HKEY_CURRENT_USER", platform::RegValue::sz(R"(C:\Users\a\Brave\brave.exe)"));
  EXPECT_EQ(lookup_app_path(*registry, "brave.exe"), R"(C:\Users\a\Brave\brave.exe)");
  set("HKEY_LOCAL_MACHINE", platform::RegValue::dword(7));  // not text: the user hive decides
  EXPECT_EQ(lookup_app_path(*registry, "brave.exe"), R"(C:\Users\a\Brave\brave.exe)");
  set("HKEY_LOCAL_MACHINE", platform::RegValue::expand_sz(R"("%ProgramFiles%\Brave\brave.exe")"));
  // An expandable string is returned as stored, with its quotes and its variable unexpanded.
  EXPECT_EQ(lookup_app_path(*registry, "brave.exe"), R"("%ProgramFiles%\Brave\brave.exe")");
  set("HKEY_LOCAL_MACHINE", platform::RegValue::sz(""));  // an empty value still counts
  EXPECT_EQ(lookup_app_path(*registry, "brave.exe"), "");
}

}  // namespace
}  // namespace vantoro::desktop::enforcer
