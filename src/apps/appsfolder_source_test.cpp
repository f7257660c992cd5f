/*
 * Checks scan_appsfolder_source against a simulated shell folder and an in-memory registry: the
 * fixture registers one package with a real manifest folder, and each test writes a folder of
 * items, scans it, and inspects the evidence and the report.
 */
#include "apps/appsfolder_source.h"

#include <gtest/gtest.h>

#include <sstream>

#include "apps/msix_source.h"
#include "platform/files.h"
#include "platform/linux/shell_stand_in.h"
#include "testing/temp_root.h"

namespace vantoro::apps {
namespace {

constexpr std::string_view kNotesFolder =
    R"(C:\Program Files\WindowsApps\Example.Notes_2.1.0.0_x64__8a7b6c5d4e3f2)";

class AppsFolderSource : public ::testing::Test {
 protected:
  // Registers the Notes package's root folder and writes its manifest there; the test expects the
  // family Example.Notes_8a7b6c5d4e3f2 to lead to this folder.
  void SetUp() override {
    const std::string key =
        std::string(kPackageRepositoryKey) + R"(\Example.Notes_2.1.0.0_x64__8a7b6c5d4e3f2)";
    ASSERT_TRUE(
        registry_->set_value(key, "PackageRootFolder", platform::RegValue::sz(std::string(kNotesFolder))));
    ASSERT_TRUE(platform::create_directories(kNotesFolder));
    // The executable is written with a forward slash, and the test expects it joined as
    // "\app\Notes.exe".
    ASSERT_TRUE(platform::write_file(std::string(kNotesFolder) + R"(\AppxManifest.xml)",
                                     R"(<Applications><Application Id="App" Executable="app/Notes.exe">
<uap:VisualElements AppListEntry="none"/></Application></Applications>)"));
  }
  std::vector<AppEvidence> scan(const platform::AppsFolderStandIn& folder) {
    EXPECT_TRUE(platform::write_apps_folder_stand_in(folder));
    // The report is cleared before each scan so every case sees only its own lines.
    report_.str("");
    return scan_appsfolder_source(*registry_, lookup_, report_);
  }

  vantoro::testing::TempRoot root_;
  std::unique_ptr<platform::Registry> registry_ = platform::memory_registry();
  // No environment variable is known to the scan.
  const EnvironmentLookup lookup_ = [](std::string_view) -> std::optional<std::string> {
    return std::nullopt;
  };
  std::ostringstream report_;
};

TEST_F(AppsFolderSource, ReadsEveryItemOfTheFolder) {
  const auto evidence = scan(
      {.items = {
           {.parsing_name = "Example.Notes_8a7b6c5d4e3f2!App", .display_name = "Notes"},
           {.parsing_name = "Example.Notes_8a7b6c5d4e3f2!app", .display_name = "Notes (case)"},
           {.parsing_name = "Other.Pkg_abc!App", .display_name = "Other"},
           {.parsing_name = R"({6D809377-6AF0-444B-8957-A3773F02200E}\Tool\tool.exe)",
            .display_name = " Tool ",
            .link_target = R"( "C:\Program Files\Tool\tool.exe",0 )",
            .link_arguments = " --start "},
           {.parsing_name = "Help", .display_name = "Help", .link_target = R"(C:\Docs\help.lnk)"},
           {.parsing_name = "Web!Site", .display_name = "Web", .link_target = "https://example.org/x.url"},
           {.parsing_name = "Plain!Item",
            .display_name = "Plain",
            .properties = false,
            .link_target = R"(C:\never\read.exe)"},
           {.parsing_name = " ", .display_name = "Nameless"},
           {}}});
  // An empty report means the enumeration ended without a shell error.
  EXPECT_EQ(report_.str(), "");
  // All nine items give evidence, including the whitespace-only name and the empty item at the
  // end.
  ASSERT_EQ(evidence.size(), 9u);

  const AppEvidence& notes = evidence[0];
  EXPECT_EQ(notes.origin(), "Example.Notes_8a7b6c5d4e3f2!App");
  EXPECT_EQ(notes.source(), AppSource::AppsFolder);
  EXPECT_EQ(notes.name(), "Notes");
  EXPECT_EQ(notes.exe(), std::string(kNotesFolder) + R"(\app\Notes.exe)");
  EXPECT_EQ(notes.app_id(), "Example.Notes_8a7b6c5d4e3f2!App");
  EXPECT_EQ(notes.package_family(), "Example.Notes_8a7b6c5d4e3f2");
  EXPECT_FALSE(notes.hidden());  // the manifest's app-list flag is the MSIX source's business
  EXPECT_EQ(notes.install_dir(), std::nullopt);
  // The application id is compared exactly; an unknown family finds no manifest.
  EXPECT_EQ(evidence[1].exe(), std::nullopt);
  EXPECT_EQ(evidence[1].package_family(), "Example.Notes_8a7b6c5d4e3f2");
  EXPECT_EQ(evidence[2].exe(), std::nullopt);
  EXPECT_EQ(evidence[2].package_family(), "Other.Pkg_abc");

  const AppEvidence& tool = evidence[3];
  EXPECT_EQ(tool.name(), "Tool");
  EXPECT_EQ(tool.exe(), R"(C:\Program Files\Tool\tool.exe)");
  EXPECT_EQ(tool.raw_target(), R"("C:\Program Files\Tool\tool.exe",0)");
  EXPECT_EQ(tool.arguments(), "--start");
  EXPECT_EQ(tool.package_family(), std::nullopt);

  // A shortcut file as target gives no exe, yet its raw target is kept.
  EXPECT_EQ(evidence[4].exe(), std::nullopt);
  EXPECT_EQ(evidence[4].raw_target(), R"(C:\Docs\help.lnk)");
  // With a link target, a "!" in the name says nothing about a package.
  EXPECT_EQ(evidence[5].exe(), std::nullopt);
  EXPECT_EQ(evidence[5].package_family(), std::nullopt);
  // Without its properties the item has no target.
  EXPECT_EQ(evidence[6].raw_target(), std::nullopt);
  // With no target, the "!" branch takes over and gives the family "Plain".
  EXPECT_EQ(evidence[6].package_family(), "Plain");

  // A name of only white space and no name at all both leave the origin empty and set no app id.
  for (const AppEvidence* nameless : {&evidence[7], &evidence[8]}) {
    EXPECT_EQ(nameless->origin(), "");
    EXPECT_EQ(nameless->app_id(), std::nullopt);
    EXPECT_EQ(nameless->exe(), std::nullopt);
  }
  EXPECT_EQ(evidence[7].name(), "Nameless");
  // The display name follows the same rule: a missing one sets no name.
  EXPECT_EQ(evidence[8].name(), std::nullopt);
}

TEST_F(AppsFolderSource, AnyFailureOfTheShellDropsTheWholeSource) {
  const platform::AppsFolderStandInItem good{.parsing_name = "A", .display_name = "A"};
  // Failures at binding the folder, at taking the next item, and at each of the two names; the
  // good item before them is dropped as well.
  const std::pair<platform::AppsFolderStandIn, std::string_view> cases[] = {
      {{.bind_error = "Zugriff verweigert (0x80070005)"}, "Zugriff verweigert (0x80070005)"},
      {{.items = {good, {.next_error = "Unerwarteter Fehler (0x8000FFFF)"}}},
       "Unerwarteter Fehler (0x8000FFFF)"},
      {{.items = {good, {.parsing_name_error = "Element nicht gefunden. (0x80070490)"}}},
       "Element nicht gefunden. (0x80070490)"},
      {{.items = {good, {.parsing_name = "B", .display_name_error = "Ungültiger Zeiger (0x80004003)"}}},
       "Ungültiger Zeiger (0x80004003)"},
  };
  for (const auto& [folder, error] : cases) {
    // Streaming the error text names the failing case in a test failure message.
    EXPECT_TRUE(scan(folder).empty()) << error;
    EXPECT_EQ(report_.str(),
              "[apps] AppsFolder nicht lesbar: " + std::string(error) + " — Quelle übersprungen\n");
  }
}

}  // namespace
}  // namespace vantoro::apps
