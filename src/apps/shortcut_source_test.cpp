#include "apps/shortcut_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/files.h"
#include "platform/paths.h"
#include "testing/shell_link_writer.h"
#include "testing/temp_root.h"

namespace vantoro::apps {
namespace {

using vantoro::testing::ShellLinkFile;
using vantoro::testing::write_shell_link;

// Each constant is the folder that one of the fixture's variables leads to: kPrograms and kTaskBar
// lie below APPDATA, kCommonPrograms below ProgramData, kDesktop below USERPROFILE and
// kPublicDesktop below PUBLIC. If a value in environment_ changes, the matching constant must
// change too, or the scans no longer find the links written here.
constexpr std::string_view kPrograms = R"(C:\Users\x\AppData\Roaming\Microsoft\Windows\Start Menu\Programs)";
constexpr std::string_view kTaskBar =
    R"(C:\Users\x\AppData\Roaming\Microsoft\Internet Explorer\Quick Launch\User Pinned\TaskBar)";
constexpr std::string_view kCommonPrograms = R"(C:\ProgramData\Microsoft\Windows\Start Menu\Programs)";
constexpr std::string_view kDesktop = R"(C:\Users\x\Desktop)";
constexpr std::string_view kPublicDesktop = R"(C:\Users\Public\Desktop)";

class ShortcutSource : public ::testing::Test {
 protected:
  static void link(std::string_view folder, std::string_view name, const ShellLinkFile& file = {}) {
    ASSERT_TRUE(write_shell_link(std::string(folder) + "\\" + std::string(name), file));
  }
  std::vector<std::string> origins() {
    std::vector<std::string> out;
    for (const auto& evidence : scan_shortcut_source(lookup_)) out.push_back(evidence.origin());
    return out;
  }

  vantoro::testing::TempRoot root_;
  std::map<std::string, std::string> environment_{{"APPDATA", R"(C:\Users\x\AppData\Roaming)"},
                                                  {"ProgramData", R"(C:\ProgramData)"},
                                                  {"USERPROFILE", R"(C:\Users\x)"},
                                                  {"PUBLIC", R"(C:\Users\Public)"},
                                                  {"ProgramFiles", R"(C:\Program Files)"}};
  const EnvironmentLookup lookup_ = [this](std::string_view name) -> std::optional<std::string> {
    auto it = environment_.find(std::string(name));
    return it == environment_.end() ? std::nullopt : std::optional(it->second);
  };
};

// The links are written in the opposite order to the one expected, so the result cannot simply
// follow the order of writing. Inside Programs the subfolder a is walked when it is met, before
// b.lnk.
TEST_F(ShortcutSource, WalksTheFiveFoldersInOrderAndDepthFirst) {
  link(kPublicDesktop, "Public.lnk");
  link(kDesktop, "Desk.lnk");
  link(kCommonPrograms, "Common.lnk");
  link(kTaskBar, "Pinned.lnk");
  link(kPrograms, "b.lnk");
  // This name has an upper-case extension and lies four folders deep, and it is still expected
  // first.
  link(kPrograms, R"(a\one\two\three\Deep.LNK)");
  link(kPrograms, R"(a\z.lnk)");
  // This file ends in .bak and so is not a shortcut. The file named only ".lnk" on the next line
  // is expected to be passed over as well.
  link(kPrograms, "c.lnk.bak");
  link(kPrograms, ".lnk");
  ASSERT_TRUE(platform::write_file(std::string(kPrograms) + R"(\readme.txt)", "x"));
  // A junction below the desktop (a symbolic link here) is not walked into.
  link(R"(C:\Elsewhere)", "Hidden.lnk");
  // Hidden.lnk lies in C:\Elsewhere, which no scanned folder contains. The link below the desktop
  // is therefore the only way it could be reached, and its absence from the result shows that the
  // link was not entered.
  std::filesystem::create_symlink(root_.drive_c() + "/Elsewhere",
                                  root_.drive_c() + "/Users/x/Desktop/Junction");

  const std::string programs(kPrograms);
  EXPECT_EQ(origins(),
            (std::vector<std::string>{
                programs + R"(\a\one\two\three\Deep.LNK)", programs + R"(\a\z.lnk)", programs + R"(\b.lnk)",
                std::string(kTaskBar) + R"(\Pinned.lnk)", std::string(kCommonPrograms) + R"(\Common.lnk)",
                std::string(kDesktop) + R"(\Desk.lnk)", std::string(kPublicDesktop) + R"(\Public.lnk)"}));

  // A variable that is not set drops its folders, and the others are still read.
  environment_.erase("PUBLIC");
  // With PUBLIC and APPDATA gone, Programs, TaskBar and the public desktop drop out. ProgramData's
  // start menu and USERPROFILE's desktop still come out, in their usual order.
  environment_.erase("APPDATA");
  EXPECT_EQ(origins(), (std::vector<std::string>{std::string(kCommonPrograms) + R"(\Common.lnk)",
                                                 std::string(kDesktop) + R"(\Desk.lnk)"}));
}

// Each pass adds the two characters \d, so the link lies 200 folders below the desktop, at a path
// 400 characters longer than kDesktop. collect_shortcut_files is called directly and must give
// that one full path.
TEST_F(ShortcutSource, AWalkAsDeepAsTheFileSystemAllowsNeedsNoStack) {
  std::string folder(kDesktop);
  for (int depth = 0; depth < 200; ++depth) folder += R"(\d)";
  link(folder, "Deep.lnk");
  std::vector<std::string> files;
  collect_shortcut_files(kDesktop, files);
  EXPECT_EQ(files, std::vector<std::string>{folder + R"(\Deep.lnk)"});
}

// The same link is written once with Unicode link info and strings and once with the ANSI forms.
// Both must give the same evidence.
TEST_F(ShortcutSource, ReadsTargetArgumentsAndWorkingDirectoryInBothStringForms) {
  ASSERT_TRUE(platform::create_directories(R"(C:\Program Files\Tool)"));
  for (bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "Unicode" : "ANSI");
    const std::string path = std::string(kPrograms) + R"(\Tool.lnk)";
    // The environment target %ProgramFiles%\Tool\Tool.EXE expands through the fixture's map to the
    // same text as local_path. Exe and raw target are therefore expected to equal both.
    ASSERT_TRUE(write_shell_link(path, {.local_path = R"(C:\Program Files\Tool\Tool.EXE)",
                                        .unicode_link_info = unicode,
                                        .unicode_strings = unicode,
                                        .working_directory = R"(C:\Program Files\Tool)",
                                        .arguments = " --fenster ",
                                        .environment_target = R"(%ProgramFiles%\Tool\Tool.EXE)"}));
    auto evidence = resolve_shortcut(path, lookup_);
    ASSERT_TRUE(evidence);
    EXPECT_EQ(evidence->origin(), path);
    EXPECT_EQ(evidence->source(), AppSource::Shortcuts);
    // The name is the file name without .lnk. The arguments " --fenster " come back trimmed of
    // their outer spaces.
    EXPECT_EQ(evidence->name(), "Tool");
    EXPECT_EQ(evidence->exe(), R"(C:\Program Files\Tool\Tool.EXE)");
    EXPECT_EQ(evidence->raw_target(), R"(C:\Program Files\Tool\Tool.EXE)");
    EXPECT_EQ(evidence->arguments(), "--fenster");
    EXPECT_EQ(evidence->install_dir(), R"(C:\Program Files\Tool)");
  }
}

// Five files lie on the desktop, and the one that is not a link yields nothing. The four others
// come out in name order, not in the order they were written. Targets that are not programs, here
// a folder and a .url file, keep their raw target but get no exe.
TEST_F(ShortcutSource, ShortcutsToOtherThingsKeepTheirTargetWithoutExe) {
  const std::string folder(kDesktop);
  link(folder, "Ordner.lnk", {.local_path = R"(C:\Users\x\Documents)", .working_directory = R"(C:\Gone)"});
  link(folder, "Web.lnk", {.local_path = R"(C:\Users\x\Favorites\site.url)"});
  link(folder, "Shell.lnk", {});
  link(folder, "Unknown.lnk", {.environment_target = R"(%NOPE%\x.exe)"});
  ASSERT_TRUE(platform::write_file(folder + R"(\Broken.lnk)", "not a link"));

  const auto evidence = scan_shortcut_source(lookup_);
  ASSERT_EQ(evidence.size(), 4u);  // the damaged file gives nothing
  EXPECT_EQ(evidence[0].name(), "Ordner");
  EXPECT_EQ(evidence[0].raw_target(), R"(C:\Users\x\Documents)");
  EXPECT_EQ(evidence[0].exe(), std::nullopt);
  EXPECT_EQ(evidence[0].install_dir(), std::nullopt);  // no longer there
  EXPECT_EQ(evidence[1].name(), "Shell");
  EXPECT_EQ(evidence[1].raw_target(), std::nullopt);
  EXPECT_EQ(evidence[2].name(), "Unknown");
  EXPECT_EQ(evidence[2].raw_target(), R"(%NOPE%\x.exe)");
  EXPECT_EQ(evidence[3].name(), "Web");
  EXPECT_EQ(evidence[3].raw_target(), R"(C:\Users\x\Favorites\site.url)");
  EXPECT_EQ(evidence[3].exe(), std::nullopt);
}

}  // namespace
}  // namespace vantoro::apps
