/*
 * Tests the shell calls against files written by write_apps_folder_stand_in and
 * write_indirect_strings_stand_in under a temporary system root: listing the AppsFolder with its
 * items' names and link properties, the errors the folder and single items report, and loading
 * indirect strings cut to a buffer. all_items drains an enumerator until next gives nullptr, and
 * it returns the first failure in place of the items.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/linux/shell_stand_in.h"
#include "platform/paths.h"
#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

// All items of the AppsFolder, or the first error.
Result<std::vector<std::unique_ptr<ShellItem>>> all_items() {
  auto enumerator = enumerate_apps_folder();
  // A failure to create or bind the enumerator is returned before any item is asked for.
  if (!enumerator) return enumerator.error();
  std::vector<std::unique_ptr<ShellItem>> items;
  while (true) {
    auto item = (*enumerator)->next();
    if (!item) return item.error();
    // A null item marks the end of the folder, not an error.
    if (!*item) return items;
    items.push_back(std::move(*item));
  }
}

TEST(Shell, TheAppsFolderGivesTheItemsOfItsStandIn) {
  vantoro::testing::TempRoot root;
  ShellApartment apartment;
  ASSERT_TRUE(all_items().ok());
  EXPECT_TRUE(all_items()->empty());  // no stand-in: an empty folder

  ASSERT_TRUE(write_apps_folder_stand_in(
      {.items = {{.parsing_name = "Example.Notes_8a7b6c5d4e3f2!App", .display_name = "Notes"},
                 {.parsing_name = "{6D809377-6AF0-444B-8957-A3773F02200E}\\Tool\\tool.exe",
                  .display_name = "Tool",
                  .link_target = "C:\\Program Files\\Tool\\tool.exe",
                  .link_arguments = "--start"},
                 {.display_name_error = "Element nicht gefunden. (0x80070490)", .properties = false}}}));
  auto items = all_items();
  ASSERT_TRUE(items.ok()) << items.message();
  ASSERT_EQ(items->size(), 3u);
  auto& notes = *(*items)[0];
  EXPECT_EQ(*notes.parsing_name(), "Example.Notes_8a7b6c5d4e3f2!App");
  EXPECT_EQ(*notes.display_name(), "Notes");
  EXPECT_TRUE(notes.has_properties());
  // An item written without a link target has no such property, even though it offers properties.
  EXPECT_EQ(notes.property_text(ShellProperty::LinkTargetParsingPath), std::nullopt);
  auto& tool = *(*items)[1];
  EXPECT_EQ(tool.property_text(ShellProperty::LinkTargetParsingPath), "C:\\Program Files\\Tool\\tool.exe");
  EXPECT_EQ(tool.property_text(ShellProperty::LinkArguments), "--start");
  auto& broken = *(*items)[2];
  // The third item sets no parsing name, which reads as empty, while its display name fails with
  // the given message and it offers no properties.
  EXPECT_EQ(*broken.parsing_name(), "");
  EXPECT_EQ(broken.display_name().message(), "Element nicht gefunden. (0x80070490)");
  EXPECT_FALSE(broken.has_properties());
}

TEST(Shell, TheAppsFolderFailsWhereItsStandInSays) {
  vantoro::testing::TempRoot root;
  // A bind error fails the enumeration itself, with the message as written.
  ASSERT_TRUE(write_apps_folder_stand_in({.bind_error = "Zugriff verweigert (0x80070005)"}));
  EXPECT_EQ(enumerate_apps_folder().message(), "Zugriff verweigert (0x80070005)");

  ASSERT_TRUE(write_apps_folder_stand_in(
      {.items = {{.parsing_name = "A"}, {.next_error = "Unerwarteter Fehler (0x8000FFFF)"}, {}}}));
  EXPECT_EQ(all_items().message(), "Unerwarteter Fehler (0x8000FFFF)");

  // Broken JSON gives an error that starts with the file's name; the full message is printed if
  // the check fails.
  ASSERT_TRUE(write_file(windows_path_of(system_root() + "/shell/AppsFolder.json"), "{\"items\": [}"));
  EXPECT_TRUE(enumerate_apps_folder().message().starts_with("AppsFolder.json: ")) << all_items().message();
}

TEST(Shell, LoadsIndirectStringsCutToTheBuffer) {
  vantoro::testing::TempRoot root;
  const std::string source =
      "@{Example.Notes_2.1.0.0_x64__8a7b6c5d4e3f2?ms-resource://Example.Notes/AppName}";
  EXPECT_FALSE(load_indirect_string(source, 512).ok());  // no stand-in: nothing loads
  ASSERT_TRUE(write_indirect_strings_stand_in({{source, "Notizen"},
                                               {"@{long}", std::string(600, 'x')},
                                               {"@{pair}", std::string(510, 'x') + "😀"},
                                               {"@{nul}", std::string("ab\0cd", 5)}}));
  EXPECT_EQ(*load_indirect_string(source, 512), "Notizen");
  // Only the source up to its first NUL is looked up, so the tail is ignored.
  EXPECT_EQ(*load_indirect_string(source + std::string("\0tail", 5), 512), "Notizen");
  // A 512-unit buffer holds 511 units plus the NUL, so 600 letters are cut to 511.
  EXPECT_EQ(*load_indirect_string("@{long}", 512), std::string(511, 'x'));
  // The emoji needs two units, but only one is left after 510 letters, so that half becomes
  // U+FFFD.
  EXPECT_EQ(*load_indirect_string("@{pair}", 512), std::string(510, 'x') + "\uFFFD");
  // A NUL inside the loaded text ends it.
  EXPECT_EQ(*load_indirect_string("@{nul}", 512), "ab");
  // An unknown source fails with error 1814 and its system message.
  EXPECT_EQ(load_indirect_string("@{other}", 512).message(),
            "The specified resource name cannot be found in the image file. (os error 1814)");
}

}  // namespace
}  // namespace vantoro::platform
