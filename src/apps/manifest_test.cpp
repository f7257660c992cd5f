/*
 * Tests the manifest search against a sample manifest and small texts: which applications count
 * and in what order, which attributes match, element content, and the package-name helpers.
 */
#include "apps/manifest.h"

#include <gtest/gtest.h>

namespace vantoro::apps {
namespace {

// Five "<Application" starts are followed by white space. Script (a .bat) and NoExe (no
// Executable) are dropped, leaving three. The Properties DisplayName comes before every stretch,
// so it belongs to no application.
constexpr std::string_view kManifest = R"(<?xml version="1.0" encoding="utf-8"?>
<Package xmlns="http://schemas.microsoft.com/appx/manifest/foundation/windows10"
         xmlns:uap="http://schemas.microsoft.com/appx/manifest/uap/windows10">
  <Properties>
    <DisplayName> Example Notes </DisplayName>
  </Properties>
  <Applications>
    <Application Id="App" Executable="app/Bin/Tool.EXE" EntryPoint="Windows.FullTrustApplication">
      <uap:VisualElements DisplayName="ms-resource:AppName" Description="Notes"/>
    </Application>
    <Application AppId="X" Executable="Helper.exe">
      <uap:VisualElements DisplayName="Helper" AppListEntry="none"/>
    </Application>
    <Application Id="Script" Executable="run.bat"/>
    <Application Id="NoExe"/>
    <Application	Id="" Executable="Empty.exe"></Application>
  </Applications>
</Package>
)";

TEST(Manifest, ReadsTheApplicationsInOrder) {
  const auto apps = parse_appx_manifest(kManifest);
  ASSERT_EQ(apps.size(), 3u);
  EXPECT_EQ(apps[0].executable, R"(app\Bin\Tool.EXE)");
  EXPECT_EQ(apps[0].exe_name, "tool.exe");
  EXPECT_EQ(apps[0].id, "App");
  // The resource reference is kept as written; nothing here resolves it.
  EXPECT_EQ(apps[0].display_name, "ms-resource:AppName");
  EXPECT_FALSE(apps[0].hidden);
  // "AppId" is not the Id.
  EXPECT_EQ(apps[1].executable, "Helper.exe");
  EXPECT_EQ(apps[1].id, std::nullopt);
  EXPECT_EQ(apps[1].display_name, "Helper");
  EXPECT_TRUE(apps[1].hidden);
  // A tab counts as the white space after "<Application"; an empty Id is still an Id.
  EXPECT_EQ(apps[2].exe_name, "empty.exe");
  EXPECT_EQ(apps[2].id, "");
  // Its stretch runs from the tab-separated start tag to the end of the text and holds no
  // DisplayName attribute.
  EXPECT_EQ(apps[2].display_name, std::nullopt);
}

TEST(Manifest, AStretchWithoutAClosedStartTagOrExecutableGivesNothing) {
  // Has no '>' to close the start tag.
  EXPECT_TRUE(parse_appx_manifest("<Application Id=\"A\" Executable=\"a.exe\"").empty());
  // Here "<Application" is followed by '>' or 's', never white space, so no stretch is counted.
  EXPECT_TRUE(parse_appx_manifest("<Applications><Application>a.exe</Application></Applications>").empty());
  EXPECT_TRUE(parse_appx_manifest("").empty());
  // A non-breaking space is Unicode white space too.
  EXPECT_EQ(parse_appx_manifest("<Application\u00A0Executable=\"a.exe\">").size(), 1u);
}

TEST(Manifest, FindsAttributesOnlyAtTheStartOfAName) {
  // Covers a match after white space, after ":" and after U+3000; an empty value; an entity and a
  // trailing space kept as written; and unclosed or unquoted values giving nothing.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {R"(Id="App")", "App"},
      {R"(<x AppId="X" Id="Y">)", "Y"},
      {R"(<x AppId="X">)", std::nullopt},
      {R"(<x uap:Id="P">)", "P"},
      {"<x\u3000Id=\"W\">", "W"},
      {R"(<x Id="">)", ""},
      {R"(<x Id="a &amp; b ">)", "a &amp; b "},
      {R"(<x Id="open)", std::nullopt},
      {R"(<x Id=App>)", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(manifest_attribute(text, "Id"), value) << text;
}

TEST(Manifest, ReadsTheContentOfAPlainElement) {
  // " Example Notes " in the sample's Properties comes back trimmed.
  EXPECT_EQ(manifest_element_text(kManifest, "DisplayName"), "Example Notes");
  EXPECT_EQ(manifest_element_text("<DisplayName lang=\"de\">A</DisplayName>", "DisplayName"), std::nullopt);
  EXPECT_EQ(manifest_element_text("<DisplayName>  </DisplayName>", "DisplayName"), std::nullopt);
  EXPECT_EQ(manifest_element_text("<DisplayName>A", "DisplayName"), std::nullopt);
}

TEST(Manifest, NamesOfAPackage) {
  EXPECT_EQ(package_family_name("Example.Notes_2.1.0.0_x64__8a7b6c5d4e3f2"), "Example.Notes_8a7b6c5d4e3f2");
  EXPECT_EQ(package_family_name("Standalone"), std::nullopt);
  EXPECT_EQ(package_family_name("A_"), "A_");
  EXPECT_EQ(package_name("Example.Notes_2.1.0.0_x64__8a7b6c5d4e3f2"), "Example.Notes");
  EXPECT_EQ(package_name("Standalone"), "Standalone");
}

}  // namespace
}  // namespace vantoro::apps
