/*
 * Tests command keys, installer identities and the classification of candidates. The
 * Classification fixture keeps an environment map, evidence and candidates. add and candidate
 * append to them, and classify runs classify_candidates over all of them and returns each
 * candidate's category key in order, with report_ holding the count lines. Because lookup reads
 * the map at each call, a test can change environment_ and classify again.
 */
#include "apps/classify.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/files.h"
#include "testing/pe_file.h"
#include "testing/temp_root.h"

namespace vantoro::apps {
namespace {

using vantoro::testing::PeFile;
using vantoro::testing::write_pe_file;

// A product code with its braces, 38 characters; kCodeLower is its inside in lower case.
constexpr std::string_view kCode = "{12345678-ABCD-1234-ABCD-123456789012}";
constexpr std::string_view kCodeLower = "12345678-abcd-1234-abcd-123456789012";

TEST(Classify, CommandKeysIgnoreQuotesSpacingAndCase) {
  EXPECT_EQ(command_key(R"("C:\Program Files\Foo\unins000.exe"  /SILENT)"),
            R"(c:\program files\foo\unins000.exe /silent)");
  EXPECT_EQ(command_key(R"(C:\Program Files\Foo\unins000.exe /SILENT)"),
            R"(c:\program files\foo\unins000.exe /silent)");
  // U+3000 and U+00A0 separate words like spaces, and an empty pair of quotes leaves no word.
  EXPECT_EQ(command_key(" \t\u3000A\u00A0B \"\" "), "a b");
  EXPECT_EQ(command_key(""), "");
}

TEST(Classify, InstallerIdentitiesNameTheExecutableAndTheProductCodes) {
  const std::string code(kCode);
  const std::string lower(kCodeLower);
  // A brace may follow a switch without a space and codes are found in any letter case; without
  // ".exe" or a full 36-character code between braces there is no identity.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"MsiExec.exe /X" + code, "msiexec.exe|" + lower},
      {R"(C:\Windows\System32\msiexec.exe /x {)" + lower + "}", "msiexec.exe|" + lower},
      {R"("C:\Program Files\Foo\setup.exe" /uninstall )" + code, "setup.exe|" + lower},
      {"MsiExec.exe /I" + code + " " + code, "msiexec.exe|" + lower},  // repeats count once
      {"x.exe {bbbbbbbb-0000-0000-0000-000000000000} {aaaaaaaa-0000-0000-0000-000000000000}",
       "x.exe|aaaaaaaa-0000-0000-0000-000000000000,bbbbbbbb-0000-0000-0000-000000000000"},
      {"x.exe {------------------------------------}", "x.exe|------------------------------------"},
      {"x.exe {0123456789abcdef0123456789abcdef0123}", "x.exe|0123456789abcdef0123456789abcdef0123"},
      {"MsiExec.exe /X", std::nullopt},
      {"msiexec /x" + code, std::nullopt},
      {"x.exe {12345678-1234-1234-1234-12345678901}", std::nullopt},   // 35 characters
      {"x.exe {12345678-1234-1234-1234-12345678901g}", std::nullopt},  // not hexadecimal
      {"x.exe " + code.substr(0, 37), std::nullopt},                   // no closing brace
  };
  for (const auto& [text, identity] : cases) EXPECT_EQ(installer_identity(text), identity) << text;
}

// A drive tree with the folders the environment names.
class Classification : public ::testing::Test {
 protected:
  Classification() {
    environment_ = {{"TEMP", R"(C:\Users\x\AppData\Local\Temp)"},
                    {"USERPROFILE", R"(C:\Users\x)"},
                    {"ProgramData", R"(C:\ProgramData\)"},
                    {"WINDIR", R"(C:\Windows)"},
                    {"LOCALAPPDATA", R"(C:\Users\x\AppData\Local)"}};
  }

  EnvironmentLookup lookup() const {
    // Captures this, so the lookup sees environment_ as it stands when classification runs.
    return [this](std::string_view name) -> std::optional<std::string> {
      auto it = environment_.find(std::string(name));
      if (it == environment_.end()) return std::nullopt;
      return it->second;
    };
  }

  // The returned reference holds only until the next add, since push_back may reallocate.
  AppEvidence& add(AppSource source, std::optional<std::string> exe,
                   std::optional<std::string> arguments = {}) {
    AppEvidence evidence("e" + std::to_string(evidence_.size()), source);
    if (exe) evidence.set_exe(*exe);
    if (arguments) evidence.set_arguments(*arguments);
    evidence_.push_back(std::move(evidence));
    return evidence_.back();
  }

  // By default a candidate is declared and has subsystem 2, which is not the console value, so it
  // passes rules 3 and 4 unless a test says otherwise.
  AppCandidate& candidate(std::string path, std::vector<AppSource> sources,
                          std::optional<std::uint16_t> subsystem = 2, bool declared = true) {
    AppCandidate c;
    c.path = std::move(path);
    c.sources = std::move(sources);
    c.subsystem = subsystem;
    c.declared = declared;
    candidates_.push_back(std::move(c));
    return candidates_.back();
  }

  // The report is emptied first so it holds only this call's lines; candidates keep their sources,
  // so calling again reclassifies the same set.
  std::vector<std::string_view> classify() {
    report_.str("");
    classify_candidates(candidates_, evidence_, lookup(), report_);
    std::vector<std::string_view> keys;
    for (const auto& c : candidates_) keys.push_back(category_key(c.category));
    return keys;
  }

  vantoro::testing::TempRoot root_;
  std::map<std::string, std::string> environment_;
  std::vector<AppEvidence> evidence_;
  std::vector<AppCandidate> candidates_;
  std::ostringstream report_;
};

// Each located path is both a shortcut start point and registered, yet ends as maintenance because
// the location rule comes first; the sixth is the Downloads folder itself in other letter case,
// and Downloads2 is not below Downloads.
TEST_F(Classification, LocationsOfInstallersAndDownloadsComeFirst) {
  const std::string locations[] = {
      R"(C:\Users\x\AppData\Local\Temp\setup.exe)",        R"(C:\Users\x\Downloads\app.exe)",
      R"(C:\ProgramData\Package Cache\{x}\bundle.exe)",    R"(C:\Windows\Installer\msi.exe)",
      R"(C:\Windows\SoftwareDistribution\Download\u.exe)", R"(c:\users\X\downloads)",
  };
  for (const auto& path : locations) {
    add(AppSource::Shortcuts, path);
    candidate(path, {AppSource::Shortcuts, AppSource::Registry});
  }
  candidate(R"(C:\Users\x\Downloads2\a.exe)", {AppSource::Registry});
  EXPECT_EQ(classify(),
            (std::vector<std::string_view>{"wartung-oder-installer", "wartung-oder-installer",
                                           "wartung-oder-installer", "wartung-oder-installer",
                                           "wartung-oder-installer", "wartung-oder-installer", "anwendung"}));
  // The Downloads candidate is a start point and still maintenance.
  EXPECT_TRUE(candidates_[1].start_point);
  // Lines come in byte order of the keys, each count right-aligned in five columns.
  EXPECT_EQ(report_.str(),
            "[apps] anwendung                    1\n"
            "[apps] wartung-oder-installer       6\n");

  // Without the variables there are no locations and no system folder.
  environment_.clear();
  // With no locations left, the Downloads start point, also registered, becomes an application.
  EXPECT_EQ(classify()[1], "anwendung");
}

// Foo's shortcut repeats its uninstall command apart from quotes, spacing and case, so it is no
// start point and Foo's uninstaller stays maintenance; Bar's /repair shortcut differs, so Bar's
// registered uninstaller is a start point and an application.
TEST_F(Classification, UninstallersUnlessAStartPointReachesThem) {
  ASSERT_TRUE(write_pe_file(R"(C:\Program Files\Foo\unins000.exe)"));
  ASSERT_TRUE(write_pe_file(R"(C:\Program Files\Bar\unins000.exe)"));
  add(AppSource::Registry, std::nullopt, R"("C:\Program Files\Foo\unins000.exe" /SILENT)");
  add(AppSource::Registry, std::nullopt, R"("C:\Program Files\Bar\unins000.exe" /SILENT)");
  add(AppSource::Registry, std::nullopt, "MsiExec.exe /I" + std::string(kCode));
  // "Uninstall Foo" in the start menu: the uninstall command apart from quotes, spacing and case.
  add(AppSource::Shortcuts, R"(c:\program files\foo\UNINS000.EXE)", "/silent");
  // A shortcut to Bar's uninstaller with other arguments is a start point.
  add(AppSource::Shortcuts, R"(C:\Program Files\Bar\unins000.exe)", "/repair");
  // The same product through msiexec with other switches and letter case.
  add(AppSource::Shortcuts, R"(C:\Windows\System32\msiexec.exe)", "/x {" + std::string(kCodeLower) + "}");
  candidate(R"(C:\Program Files\Foo\unins000.exe)", {AppSource::Shortcuts, AppSource::Registry});
  candidate(R"(C:\Program Files\Bar\unins000.exe)", {AppSource::Shortcuts, AppSource::Registry});
  // Its shortcut matches the registry's MsiExec /I command by installer identity despite other
  // switches, so it is no start point, and under System32 it becomes a system component.
  candidate(R"(C:\Windows\System32\msiexec.exe)", {AppSource::Shortcuts});
  EXPECT_EQ(classify(),
            (std::vector<std::string_view>{"wartung-oder-installer", "anwendung", "systemkomponente"}));
  EXPECT_FALSE(candidates_[0].start_point);
  EXPECT_TRUE(candidates_[1].start_point);
  EXPECT_FALSE(candidates_[2].start_point);
}

TEST_F(Classification, ConsoleWalkedSystemHiddenAndAuxiliaryExecutables) {
  const auto start = [&](const std::string& path, std::vector<AppSource> sources,
                         std::optional<std::uint16_t> subsystem = 2, bool declared = true) -> AppCandidate& {
    add(AppSource::Shortcuts, path);
    return candidate(path, std::move(sources), subsystem, declared);
  };
  start(R"(C:\Tools\cli.exe)", {AppSource::Shortcuts, AppSource::Registry}, 3);  // console
  start(R"(C:\Tools\gui.exe)", {AppSource::Shortcuts, AppSource::Registry}, 2);  // application
  start(R"(C:\Tools\unreadable.exe)", {AppSource::Shortcuts}, std::nullopt);     // passes rule 3
  candidate(R"(C:\Tools\walked.exe)", {AppSource::Registry}, 2, false);          // only walked
  // Under System32 without a start point it is a system component; mspaint below has one and
  // becomes an application.
  candidate(R"(C:\Windows\System32\notepad.exe)", {AppSource::AppPaths});        // system
  start(R"(C:\Windows\System32\mspaint.exe)", {AppSource::Shortcuts});           // system start point
  // The backslash test keeps System32x outside the system folder; found only through App Paths,
  // neither registered nor a start point, it is auxiliary.
  candidate(R"(C:\Windows\System32x\a.exe)", {AppSource::AppPaths});             // not the system folder
  candidate(R"(C:\Windows\SystemApps\Shell\s.exe)", {AppSource::Msix});          // system app
  candidate(R"(D:\Games\Pkg\hidden.exe)", {AppSource::Msix}).hidden = true;      // hidden package
  // The evidence is a shortcut while the candidate lists AppsFolder; either source counts as
  // reached, so the start point outweighs hidden.
  start(R"(D:\Games\Pkg\shown.exe)", {AppSource::AppsFolder, AppSource::Msix}).hidden =
      true;                                                                             // reached anyway
  candidate(R"(C:\Tools\helper.exe)", {AppSource::AppPaths});                           // auxiliary
  candidate(R"(C:\Tools\registered.exe)", {AppSource::AppPaths, AppSource::Registry});  // registered
  candidate(R"(C:\Tools\notstarted.exe)", {AppSource::Shortcuts});  // a shortcut names it, but no start point
  EXPECT_EQ(classify(),
            (std::vector<std::string_view>{
                "nicht-durchsetzbar", "anwendung", "anwendung", "fund-ohne-deklaration", "systemkomponente",
                "anwendung", "hilfsbinaerdatei", "systemkomponente", "systemkomponente", "anwendung",
                "hilfsbinaerdatei", "anwendung", "hilfsbinaerdatei"}));
  EXPECT_EQ(report_.str(),
            "[apps] anwendung                    5\n"
            "[apps] fund-ohne-deklaration        1\n"
            "[apps] hilfsbinaerdatei             3\n"
            "[apps] nicht-durchsetzbar           1\n"
            "[apps] systemkomponente             3\n");
  environment_.erase("WINDIR");
  EXPECT_EQ(classify()[4], "hilfsbinaerdatei");
  EXPECT_EQ(classify()[7], "systemkomponente");
}

// The shortcut through Update.exe resolves to Chat.exe under app-1.0, which becomes the start
// point; the folder lies under Roaming, outside every location.
TEST_F(Classification, ASquirrelLauncherCountsThroughTheProgramItStarts) {
  const std::string folder = R"(C:\Users\x\AppData\Roaming\Chat\)";
  ASSERT_TRUE(write_pe_file(folder + "Update.exe"));
  ASSERT_TRUE(write_pe_file(folder + R"(app-1.0\Chat.exe)"));
  add(AppSource::Shortcuts, folder + "Update.exe", "--processStart Chat.exe");
  add(AppSource::Shortcuts, folder + "Update.exe", "--processStart Missing.exe");
  candidate(folder + R"(app-1.0\Chat.exe)", {AppSource::Shortcuts});
  candidate(folder + "Update.exe", {AppSource::Shortcuts});
  classify();
  EXPECT_TRUE(candidates_[0].start_point);
  // The second shortcut's program is missing: the launcher itself is its start point.
  EXPECT_TRUE(candidates_[1].start_point);
  // With the Missing.exe shortcut gone, only Chat.exe is a start point, so the launcher is not.
  candidates_.clear();
  evidence_.erase(evidence_.begin() + 1);
  candidate(folder + "Update.exe", {AppSource::Shortcuts});
  classify();
  EXPECT_FALSE(candidates_[0].start_point);
}

// With no candidates the count map stays empty and no line is written.
TEST_F(Classification, NoCandidatesWriteNoLine) {
  EXPECT_TRUE(classify().empty());
  EXPECT_EQ(report_.str(), "");
}

}  // namespace
}  // namespace vantoro::apps
