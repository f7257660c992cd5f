/*
 * Tests the Uninstall and App Paths sources against an in-memory registry seeded per test, plus
 * AppEvidence's own setters. Seen flattens each evidence into one comparable record, and seen()
 * also checks the fields these sources must leave unset. The TempRoot lets folders exist, because
 * install folders are kept only when they exist.
 */
#include <gtest/gtest.h>

#include "apps/app_paths_source.h"
#include "apps/uninstall_source.h"
#include "platform/files.h"
#include "testing/temp_root.h"

namespace vantoro::apps {
namespace {

using platform::RegValue;

// Each key constant ends in a backslash, so set() can append a subkey name directly.
constexpr std::string_view kUninstall64 =
    R"(HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr std::string_view kUninstall32 =
    R"(HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr std::string_view kUninstallUser = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr std::string_view kAppPaths64 = R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\)";
constexpr std::string_view kAppPathsUser = R"(HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\)";

// What a test looks at of an evidence, in one comparable record.
struct Seen {
  std::string origin;
  std::optional<std::string> name, exe, arguments, install_dir, raw_target;
  bool operator==(const Seen&) const = default;
};

// Lets gtest print a differing record readably in a failure message.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  const auto show = [](const std::optional<std::string>& v) { return v ? "'" + *v + "'" : std::string("-"); };
  return out << s.origin << " name=" << show(s.name) << " exe=" << show(s.exe)
             << " args=" << show(s.arguments) << " dir=" << show(s.install_dir)
             << " raw=" << show(s.raw_target);
}

// Besides flattening, each evidence must come from SOURCE and carry no hidden flag, app id or
// package family.
std::vector<Seen> seen(const std::vector<AppEvidence>& evidence, AppSource source) {
  std::vector<Seen> out;
  for (const auto& e : evidence) {
    EXPECT_EQ(e.source(), source);
    EXPECT_FALSE(e.hidden());
    EXPECT_FALSE(e.app_id());
    EXPECT_FALSE(e.package_family());
    out.push_back({e.origin(), e.name(), e.exe(), e.arguments(), e.install_dir(), e.raw_target()});
  }
  return out;
}

class RegistrySources : public ::testing::Test {
 protected:
  void set(std::string_view key, std::string_view subkey, std::string_view name, RegValue value) {
    ASSERT_TRUE(registry_->set_value(std::string(key) + std::string(subkey), name, value));
  }

  vantoro::testing::TempRoot root_;
  // A fresh in-memory registry for each test, so entries never carry over.
  std::unique_ptr<platform::Registry> registry_ = platform::memory_registry();
};

// Per the expectations, a DisplayIcon ending in ".exe" or ".exe",index gives the executable, while
// an ".ico" or a comma inside the path does not; an install folder counts only when it exists
// unquoted; the UninstallString is kept unexpanded as arguments; a DWORD name counts as absent.
TEST_F(RegistrySources, UninstallEntriesGiveOneEvidenceEach) {
  ASSERT_TRUE(platform::create_directories(R"(C:\Program Files\App)"));
  set(kUninstall64, "App", "DisplayName", RegValue::sz("  App  "));
  set(kUninstall64, "App", "DisplayIcon", RegValue::sz(R"( "C:\Program Files\App\app.exe",0)"));
  set(kUninstall64, "App", "InstallLocation", RegValue::sz(R"( C:\Program Files\App )"));
  set(kUninstall64, "App", "UninstallString",
      RegValue::expand_sz(R"("%ProgramFiles%\App\unins000.exe" /SILENT)"));
  set(kUninstall64, "Icon_Only", "DisplayIcon", RegValue::sz(R"(C:\Program Files\Ico\app.ico)"));
  set(kUninstall64, "Icon_Only", "InstallLocation", RegValue::sz(R"("C:\Program Files\App")"));
  set(kUninstall64, "IconUpper", "DisplayIcon", RegValue::sz(R"(C:\Tools\TOOL.EXE)"));
  set(kUninstall64, "IconUpper", "InstallLocation", RegValue::sz(R"(C:\Missing)"));
  set(kUninstall64, "IconComma", "DisplayIcon", RegValue::sz(R"(C:\Program Files\A,B\app.exe)"));
  set(kUninstall64, "IconComma", "DisplayName", RegValue::dword(7));  // not text: absent
  set(kUninstall64, "Multi", "DisplayName", RegValue::multi_sz({"Line one", "Line two", ""}));
  // A key with no values still yields an evidence, with every field empty.
  ASSERT_TRUE(registry_->create_key(std::string(kUninstall64) + "KB123"));
  set(kUninstallUser, "UserApp", "DisplayName", RegValue::sz("User App"));

  // The machine's 32-bit view is missing here: skipped, and the user's view is still read.
  EXPECT_EQ(seen(scan_uninstall_source(*registry_), AppSource::Registry),
            (std::vector<Seen>{
                {R"(HKLM64\App)", "App", R"(C:\Program Files\App\app.exe)",
                 R"("%ProgramFiles%\App\unins000.exe" /SILENT)", R"(C:\Program Files\App)",
                 R"("C:\Program Files\App\app.exe",0)"},
                {R"(HKLM64\IconComma)", {}, {}, {}, {}, R"(C:\Program Files\A,B\app.exe)"},
                {R"(HKLM64\IconUpper)", {}, R"(C:\Tools\TOOL.EXE)", {}, {}, R"(C:\Tools\TOOL.EXE)"},
                // Windows' order: "_" after the letters.
                {R"(HKLM64\Icon_Only)", {}, {}, {}, {}, R"(C:\Program Files\Ico\app.ico)"},
                {R"(HKLM64\KB123)", {}, {}, {}, {}, {}},
                {R"(HKLM64\Multi)", "Line one\nLine two", {}, {}, {}, {}},
                {R"(HKCU\UserApp)", "User App", {}, {}, {}, {}},
            }));

  set(kUninstall32, "Old", "DisplayName", RegValue::sz("Old App"));
  // Once the 32-bit view exists, its entry falls between the 64-bit machine entries and the
  // user's: 6 + 1 + 1 = 8.
  const auto all = scan_uninstall_source(*registry_);
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(all[6].origin(), R"(HKLM32\Old)");
  EXPECT_EQ(all[7].origin(), R"(HKCU\UserApp)");
}

// The default value gives the executable only when it is text ending in ".exe" after unquoting:
// arguments, an empty value or a binary value give none. The Path folder is trimmed and kept only
// when it exists. The table also pins how names come from the subkey names.
TEST_F(RegistrySources, AppPathsGiveOneEvidencePerRegisteredProgram) {
  ASSERT_TRUE(platform::create_directories(R"(C:\Tools)"));
  set(kAppPaths64, "chrome.exe", "",
      RegValue::sz(R"("C:\Program Files\Google\Chrome\Application\chrome.exe")"));
  set(kAppPaths64, "App.Exe", "", RegValue::sz(R"(C:\Tools\App.EXE)"));
  set(kAppPaths64, "Tool.EXE.exe", "", RegValue::sz(R"(C:\Tools\app.exe /min)"));
  set(kAppPaths64, "Tool.EXE.exe", "Path", RegValue::sz(R"( C:\Tools )"));
  set(kAppPaths64, "notepad", "", RegValue::sz(""));
  set(kAppPaths64, "notepad", "Path", RegValue::sz(R"(C:\Nowhere)"));
  set(kAppPaths64, ".exe", "", RegValue::expand_sz(R"(%WINDIR%\x.exe)"));
  set(kAppPathsUser, "user.exe", "", RegValue::binary("C:\\u.exe"));

  EXPECT_EQ(seen(scan_app_paths_source(*registry_), AppSource::AppPaths),
            (std::vector<Seen>{
                {R"(HKLM64\.exe)", {}, R"(%WINDIR%\x.exe)", {}, {}, {}},
                {R"(HKLM64\App.Exe)", "App.Exe", R"(C:\Tools\App.EXE)", {}, {}, {}},
                {R"(HKLM64\chrome.exe)",
                 "chrome",
                 R"(C:\Program Files\Google\Chrome\Application\chrome.exe)",
                 {},
                 {},
                 {}},
                {R"(HKLM64\notepad)", "notepad", {}, {}, {}, {}},
                {R"(HKLM64\Tool.EXE.exe)", "Tool", {}, {}, R"(C:\Tools)", {}},
                {R"(HKCU\user.exe)", "user", {}, {}, {}, {}},
            }));
}

// Per these checks, a name of white space only is absent, a non-breaking space is trimmed like
// other white space, and an install folder is kept only when it exists, in the case it was given.
TEST(AppEvidence, StoresTrimmedTextsAndOnlyExistingFolders) {
  vantoro::testing::TempRoot root;
  ASSERT_TRUE(platform::write_file(R"(C:\file.txt)", "x"));
  ASSERT_TRUE(platform::create_directories(R"(C:\Folder)"));
  AppEvidence evidence("origin", AppSource::Shortcuts);
  evidence.set_name(" \t ");
  EXPECT_FALSE(evidence.name());
  evidence.set_name("\u00A0 Word \n");
  EXPECT_EQ(evidence.name(), "Word");
  evidence.set_install_dir(R"(C:\file.txt)");
  EXPECT_FALSE(evidence.install_dir());
  evidence.set_install_dir(R"(C:\Missing)");
  EXPECT_FALSE(evidence.install_dir());
  evidence.set_install_dir(R"(c:\folder)");
  EXPECT_EQ(evidence.install_dir(), R"(c:\folder)");
  EXPECT_EQ(source_key(AppSource::AppPaths), "apppaths");
  EXPECT_EQ(source_display_name(AppSource::Shortcuts), "Verknüpfungen");
}

}  // namespace
}  // namespace vantoro::apps
