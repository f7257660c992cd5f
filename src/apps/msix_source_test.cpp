/*
 * Tests of the MSIX source. Package keys live in an in-memory registry, manifests are written
 * through the platform file helpers while a TempRoot is held, and the shell's indirect strings
 * come from a table the tests write. The fixture's package() and manifest() set up a scene, and
 * scan() clears the report before calling scan_msix_source, so each check reads the evidence and
 * the report of the latest scan only. The tests cover the order in which resource references are
 * tried, one evidence per declared application, manifests that are no regular file or are too
 * large, the order of name fallbacks and the default package root.
 */
#include "apps/msix_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "platform/files.h"
#include "platform/linux/shell_stand_in.h"
#include "platform/paths.h"
#include "testing/temp_root.h"

namespace vantoro::apps {
namespace {

using platform::RegValue;

constexpr std::string_view kNotes = "Example.Notes_2.1.0.0_x64__8a7b6c5d4e3f2";
constexpr std::string_view kNotesFolder =
    R"(C:\Program Files\WindowsApps\Example.Notes_2.1.0.0_x64__8a7b6c5d4e3f2)";

// Builds "@{<kNotes>?<reference>}", the form under which the table holds each resource reference
// of the Notes package.
std::string indirect(std::string_view reference) {
  return "@{" + std::string(kNotes) + "?" + std::string(reference) + "}";
}

// Each of the four reference forms maps to its own text, so the returned text shows which form was
// tried first.
TEST(MsResourceName, TriesTheReferencesInOrder) {
  vantoro::testing::TempRoot root;
  const std::string in_resources = indirect("ms-resource://Example.Notes/resources/AppName");
  const std::string plain = indirect("ms-resource://Example.Notes/AppName");
  const std::string path_plain = indirect("ms-resource://Example.Notes/Resources/AppName");
  const std::string path_in_resources = indirect("ms-resource://Example.Notes/resources/Resources/AppName");
  ASSERT_TRUE(platform::write_indirect_strings_stand_in({{in_resources, "Notizen"},
                                                         {plain, "Notes plain"},
                                                         {path_plain, "Pfad"},
                                                         {path_in_resources, "Pfad 2"}}));
  // A bare name is looked for in the package's "resources" map first, a path as written first.
  EXPECT_EQ(resolve_ms_resource_name(kNotes, "ms-resource:AppName"), "Notizen");
  // A leading "///" and no slash at all reach the same entry, "Example.Notes/Resources/AppName",
  // which is the path as written.
  EXPECT_EQ(resolve_ms_resource_name(kNotes, "ms-resource:///Resources/AppName"), "Pfad");
  EXPECT_EQ(resolve_ms_resource_name(kNotes, "ms-resource:Resources/AppName"), "Pfad");
  // A reference with its own package is tried as written only.
  EXPECT_EQ(resolve_ms_resource_name(kNotes, "ms-resource://Example.Notes/AppName"), "Notes plain");
  // No entry exists for another package. "AppName" without the prefix and "ms-resource" without
  // its colon are not resource texts.
  EXPECT_EQ(resolve_ms_resource_name(kNotes, "ms-resource://Other/AppName"), std::nullopt);
  EXPECT_EQ(resolve_ms_resource_name(kNotes, "AppName"), std::nullopt);
  EXPECT_EQ(resolve_ms_resource_name(kNotes, "ms-resource"), std::nullopt);

  // This call replaces the table: "resources/AppName" and the plain "Resources/AppName" path are
  // gone, so each lookup must fall to its second form.
  ASSERT_TRUE(
      platform::write_indirect_strings_stand_in({{plain, "Notes plain"}, {path_in_resources, " \t "}}));
  EXPECT_EQ(resolve_ms_resource_name(kNotes, "ms-resource:AppName"), "Notes plain");  // the second try
  EXPECT_EQ(resolve_ms_resource_name(kNotes, "ms-resource:Resources/AppName"), std::nullopt);  // white space
}

class MsixSource : public ::testing::Test {
 protected:
  // Creates the repository subkey named FULL_NAME and sets each value as a string. Calling it
  // again for the same name keeps the values already set and overwrites the ones given, as
  // NamesFallBackInTheirOrder relies on.
  void package(std::string_view full_name,
               std::initializer_list<std::pair<std::string_view, std::string>> values) {
    const std::string key = std::string(kPackageRepositoryKey) + "\\" + std::string(full_name);
    ASSERT_TRUE(registry_->create_key(key));
    for (const auto& [name, text] : values) ASSERT_TRUE(registry_->set_value(key, name, RegValue::sz(text)));
  }
  // Writes AppxManifest.xml into FOLDER, creating the folder first.
  static void manifest(std::string_view folder, std::string_view text) {
    ASSERT_TRUE(platform::create_directories(folder));
    ASSERT_TRUE(platform::write_file(std::string(folder) + R"(\AppxManifest.xml)", text));
  }
  // Clearing the report first lets a test compare it against one scan's output alone.
  std::vector<AppEvidence> scan() {
    report_.str("");
    return scan_msix_source(*registry_, lookup_, report_);
  }

  vantoro::testing::TempRoot root_;
  // Starts empty, so the repository key is absent until package() creates it.
  std::unique_ptr<platform::Registry> registry_ = platform::memory_registry();
  // Read through lookup_ at each call, so changing this map between calls changes the default
  // root.
  std::map<std::string, std::string> environment_{{"ProgramFiles", R"(C:\Program Files)"}};
  const EnvironmentLookup lookup_ = [this](std::string_view name) -> std::optional<std::string> {
    auto it = environment_.find(std::string(name));
    return it == environment_.end() ? std::nullopt : std::optional(it->second);
  };
  std::ostringstream report_;
};

// With no package the repository key does not exist. The scan returns nothing and writes its one
// skip line, and the folder map is empty.
TEST_F(MsixSource, WithoutTheRepositoryTheSourceIsSkipped) {
  EXPECT_TRUE(scan().empty());
  EXPECT_EQ(report_.str(), "[apps] MSIX-Repository nicht lesbar — Quelle übersprungen\n");
  EXPECT_TRUE(msix_package_folders(*registry_, lookup_).empty());
}

// Notes' PackageRootFolder is padded with white space and still yields kNotesFolder, so the value
// is trimmed. Chat's folder C:\Gone is never created, and Chat is found under
// ProgramFiles\WindowsApps\<full name> instead.
TEST_F(MsixSource, GivesOneEvidencePerApplicationOfEachPackage) {
  package(kNotes,
          {{"PackageRootFolder", "  " + std::string(kNotesFolder) + " "}, {"DisplayName", "@{Notes?x}"}});
  manifest(kNotesFolder,
           R"(<Package><Properties><DisplayName>ms-resource:PackageName</DisplayName></Properties>
<Applications>
  <Application Id="App" Executable="Notes.exe"><uap:VisualElements DisplayName="ms-resource:AppName"/></Application>
  <Application Executable="bin/Sync.exe"><uap:VisualElements DisplayName=" Sync " AppListEntry="none"/></Application>
</Applications></Package>)");
  // Without a manifest a package gives nothing.
  package("Example.Empty_1.0.0.0_x64__8a7b6c5d4e3f2", {});
  // Without a folder of its own a package lies under the default root.
  const std::string fallback = R"(C:\Program Files\WindowsApps\Example.Chat_3.0.0.0_neutral__abc)";
  package("Example.Chat_3.0.0.0_neutral__abc",
          {{"PackageRootFolder", R"(C:\Gone)"}, {"DisplayName", "Chat"}});
  // A manifest without a <Package> element still gives its application.
  manifest(fallback, R"(<Applications><Application Id="App" Executable="Chat.exe"/></Applications>)");

  // The report stays empty: a package without a manifest is passed over silently.
  const auto evidence = scan();
  EXPECT_EQ(report_.str(), "");
  ASSERT_EQ(evidence.size(), 3u);
  // Packages in the registry's order: Example.Chat before Example.Notes.
  EXPECT_EQ(evidence[0].origin(), "Example.Chat_3.0.0.0_neutral__abc!App");
  EXPECT_EQ(evidence[0].name(), "Chat");
  EXPECT_EQ(evidence[0].exe(), fallback + R"(\Chat.exe)");
  EXPECT_EQ(evidence[0].install_dir(), fallback);
  // The app id is the package family, "!", and the application's Id.
  EXPECT_EQ(evidence[0].app_id(), "Example.Chat_abc!App");

  const AppEvidence& notes = evidence[1];
  EXPECT_EQ(notes.origin(), std::string(kNotes) + "!App");
  EXPECT_EQ(notes.source(), AppSource::Msix);
  // No resource resolves and the registry's name is an indirect string: the package name's last part.
  EXPECT_EQ(notes.name(), "Notes");
  EXPECT_EQ(notes.exe(), std::string(kNotesFolder) + R"(\Notes.exe)");
  EXPECT_EQ(notes.install_dir(), kNotesFolder);
  // "Example.Notes_8a7b6c5d4e3f2" + "!" + "App".
  EXPECT_EQ(notes.app_id(), "Example.Notes_8a7b6c5d4e3f2!App");
  EXPECT_EQ(notes.package_family(), "Example.Notes_8a7b6c5d4e3f2");
  EXPECT_EQ(notes.arguments(), std::nullopt);
  EXPECT_EQ(notes.raw_target(), std::nullopt);
  EXPECT_FALSE(notes.hidden());

  // Sync has no Id. Its origin then ends in the lower-cased file name "sync.exe", its app id is
  // nothing, "bin/Sync.exe" is joined with a backslash, " Sync " is trimmed, and
  // AppListEntry="none" marks it hidden.
  const AppEvidence& sync = evidence[2];
  EXPECT_EQ(sync.origin(), std::string(kNotes) + "!sync.exe");
  EXPECT_EQ(sync.name(), "Sync");
  EXPECT_EQ(sync.exe(), std::string(kNotesFolder) + R"(\bin\Sync.exe)");
  EXPECT_EQ(sync.app_id(), std::nullopt);
  EXPECT_TRUE(sync.hidden());

  // A resolved resource wins over the registry's name.
  ASSERT_TRUE(platform::write_indirect_strings_stand_in(
      {{indirect("ms-resource://Example.Notes/resources/AppName"), "Notizen"}}));
  // The package order is unchanged, so index 1 is still Notes.
  EXPECT_EQ(scan()[1].name(), "Notizen");

  // The map is keyed by family and sorted by key. Example.Empty has no manifest and still gets a
  // folder under the default root.
  EXPECT_EQ(msix_package_folders(*registry_, lookup_),
            (PackageFolders{{"Example.Chat_abc", fallback},
                            {"Example.Empty_8a7b6c5d4e3f2",
                             R"(C:\Program Files\WindowsApps\Example.Empty_1.0.0.0_x64__8a7b6c5d4e3f2)"},
                            {"Example.Notes_8a7b6c5d4e3f2", std::string(kNotesFolder)}}));
}

// A manifest read never waits and never takes more than a manifest's room: a pipe, a device or a folder in
// its place, or a huge file, leave that package out and the scan goes on.
TEST_F(MsixSource, AManifestThatIsNoRegularFileOfAManifestsSizeIsPassedOver) {
  // The odd packages have no PackageRootFolder, so their manifests are looked for under the
  // default root.
  const auto folder_of = [](std::string_view name) {
    return std::string(R"(C:\Program Files\WindowsApps\)") + std::string(name);
  };
  const char* const odd[] = {"Example.Fifo_1.0.0.0_x64__abc", "Example.Zero_1.0.0.0_x64__abc",
                             "Example.Folder_1.0.0.0_x64__abc", "Example.Huge_1.0.0.0_x64__abc"};
  for (const char* name : odd) {
    package(name, {});
    ASSERT_TRUE(platform::create_directories(folder_of(name)));
  }
  // The host path of a manifest, so the POSIX calls below can put special files in its place.
  const auto host = [&](std::string_view name) {
    return *platform::host_path(folder_of(name) + R"(\AppxManifest.xml)");
  };
  // A FIFO that no one writes to, and a link to an endless device, would block or never end a
  // plain read.
  ASSERT_EQ(::mkfifo(host(odd[0]).c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", host(odd[1]));
  ASSERT_TRUE(platform::create_directories(folder_of(odd[2]) + R"(\AppxManifest.xml)"));
  const std::string app = R"(<Application Id="App" Executable="Huge.exe"/>)";
  // app.size() plus (4194304 − app.size() + 1) padding bytes gives 4194305 bytes, one past the 4
  // MiB cap.
  manifest(folder_of(odd[3]), app + std::string((std::size_t{4} << 20) - app.size() + 1, ' '));
  package(kNotes, {{"PackageRootFolder", std::string(kNotesFolder)}});
  manifest(kNotesFolder, R"(<Application Id="App" Executable="Notes.exe"/>)");

  const auto evidence = scan();
  // Only Notes gives evidence, and the report stays empty: each odd manifest is left out without a
  // line.
  ASSERT_EQ(evidence.size(), 1u);
  EXPECT_EQ(evidence[0].origin(), std::string(kNotes) + "!App");
  EXPECT_EQ(report_.str(), "");
  // At the cap itself a manifest is still read.
  manifest(folder_of(odd[3]), app + std::string((std::size_t{4} << 20) - app.size(), ' '));
  // Exactly 4194304 bytes: the Huge package's application now counts too.
  EXPECT_EQ(scan().size(), 2u);
}

TEST_F(MsixSource, NamesFallBackInTheirOrder) {
  package(kNotes, {{"PackageRootFolder", std::string(kNotesFolder)}, {"DisplayName", "Registry Notes"}});
  // Rewrites the manifest and rescans. It returns "(none)" when no evidence came back, so a
  // missing application shows as a wrong name.
  const auto name_with = [&](std::string_view manifest_text) {
    manifest(kNotesFolder, manifest_text);
    auto evidence = scan();
    return evidence.empty() ? std::optional<std::string>("(none)") : evidence[0].name();
  };
  EXPECT_EQ(name_with(R"(<Application Executable="a.exe"><x DisplayName="App Notes"/></Application>)"),
            "App Notes");
  // An application DisplayName of only white space does not count, so the registry's "Registry
  // Notes" is used.
  EXPECT_EQ(name_with(R"(<Application Executable="a.exe"><x DisplayName=" "/></Application>)"),
            "Registry Notes");
  package(kNotes, {{"DisplayName", "ms-resource:Name"}});
  // With the registry name now a resource reference and no application name, the package's
  // <DisplayName> element is used.
  EXPECT_EQ(name_with(R"(<DisplayName>Manifest Notes</DisplayName><Application Executable="a.exe">)"),
            "Manifest Notes");
}

TEST_F(MsixSource, TheDefaultRootFollowsProgramFilesOrIsFixed) {
  package(kNotes, {});
  // The default root is <ProgramFiles>\WindowsApps\<full name>, read anew at each call.
  environment_["ProgramFiles"] = R"(D:\Apps)";
  EXPECT_EQ(msix_package_folders(*registry_, lookup_).at("Example.Notes_8a7b6c5d4e3f2"),
            std::string(R"(D:\Apps\WindowsApps\)") + std::string(kNotes));
  environment_.clear();
  EXPECT_EQ(msix_package_folders(*registry_, lookup_).at("Example.Notes_8a7b6c5d4e3f2"),
            std::string(R"(C:\Program Files\WindowsApps\)") + std::string(kNotes));
  package("Standalone", {});
  // The key "Standalone" adds no entry to the folder map, so the map still holds only Notes.
  EXPECT_EQ(msix_package_folders(*registry_, lookup_).size(), 1u);
}

}  // namespace
}  // namespace vantoro::apps
