/*
 * Tests write synthetic PE files with write_pe_file while a TempRoot is alive and check the header
 * reader, the GUI filter and the folder walk. Header cases vary one PeFile field at a time around
 * each bound pe_subsystem_in checks. The filter test counts reader calls through a wrapping
 * lambda, and the walk test adds directory links to show they are not entered.
 */
#include "apps/pe.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "testing/pe_file.h"
#include "testing/temp_root.h"

namespace vantoro::apps {
namespace {

using testing::PeFile;
using testing::write_pe_file;

class PeTest : public ::testing::Test {
 protected:
  vantoro::testing::TempRoot root;
};

TEST_F(PeTest, ReadsTheSubsystemOnlyFromAWholeHeaderInTheFirstKilobyte) {
  struct Case {
    std::string_view name;
    PeFile file;
    std::optional<std::uint16_t> subsystem;
  };
  // "no MZ" still yields 2 because only the offset and "PE\0\0" are checked; 199 and 200 bytes
  // straddle the minimum; offset 940 needs 1,034 bytes but only 1,024 are read, though the file
  // has 4,096.
  const Case cases[] = {
      {"gui", PeFile::gui(), 2},
      {"console", PeFile::console(), 3},
      {"199 bytes with a valid header", {.size = 199, .header_offset = 64}, std::nullopt},
      {"200 bytes", {.size = 200, .header_offset = 64}, 2},
      {"header offset 0", {.header_offset = 0}, std::nullopt},
      {"no MZ", {.mz = false}, 2},
      {"no PE signature", {.pe_signature = false}, std::nullopt},
      {"offset 940 leaves the field beyond 1,024 bytes", {.size = 4096, .header_offset = 940}, std::nullopt},
      {"offset 930 is the last that fits", {.size = 4096, .header_offset = 930, .subsystem = 9}, 9},
      {"offset 128 in 4 KB", {.size = 4096, .header_offset = 128, .subsystem = 0x1234}, 0x1234},
      // An offset near 2^32 must not wrap around into the buffer.
      {"offset 2^32 - 60", {.header_offset = 0xFFFFFFC4u}, std::nullopt},
      {"offset 2^32 - 1", {.header_offset = 0xFFFFFFFFu}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string path = R"(C:\pe\)" + std::string(c.name) + ".exe";
    ASSERT_TRUE(write_pe_file(path, c.file));
    EXPECT_EQ(read_pe_subsystem(path), c.subsystem) << c.name;
  }
  EXPECT_EQ(read_pe_subsystem(R"(C:\pe\missing.exe)"), std::nullopt);
  // A folder gives nothing, just as a missing file does.
  EXPECT_EQ(read_pe_subsystem(R"(C:\pe)"), std::nullopt);
  // The offset is checked against what was read, not against 1,024.
  const std::string header = vantoro::testing::pe_file_bytes({.size = 304, .header_offset = 210});
  // With offset 210 the header needs 210 + 94 = 304 bytes, so 303 fails and 304 succeeds.
  EXPECT_EQ(pe_subsystem_in(std::string_view(header).substr(0, 303)), std::nullopt);
  EXPECT_EQ(pe_subsystem_in(header), 2);
}

TEST_F(PeTest, KeepsTheFirstGuiExecutablesAndStopsReadingThen) {
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    paths.push_back(R"(C:\many\app)" + std::to_string(100 + i) + ".exe");
    // Only index 1 is a console program, so the 12 GUI ones are indices 0 and 2 to 12, which takes
    // 13 reads.
    ASSERT_TRUE(write_pe_file(paths.back(), i == 1 ? PeFile::console() : PeFile::gui()));
  }
  int reads = 0;
  const auto counting = [&](std::string_view path) {
    ++reads;
    return read_pe_subsystem(path);
  };
  const auto kept = retain_gui_exes(paths, 12, counting);
  ASSERT_EQ(kept.size(), 12u);
  EXPECT_EQ(kept.front(), paths[0]);
  EXPECT_EQ(kept[1], paths[2]);  // the console program is passed over
  EXPECT_EQ(kept.back(), paths[12]);
  EXPECT_EQ(reads, 13);
  // LIMIT 0 returns before any read, so the count stays 13.
  EXPECT_TRUE(retain_gui_exes(paths, 0, counting).empty());
  EXPECT_EQ(reads, 13);
}

TEST_F(PeTest, CollectsExecutablesTwoLevelsDeepWithoutEnteringLinks) {
  namespace fs = std::filesystem;
  // d.exe lies three levels below C:\App, beyond depth 2; ".bak", ".ex" and the bare ".exe" have
  // no "exe" extension; Elsewhere is reached only through links.
  for (const char* path :
       {R"(C:\App\a.exe)", R"(C:\App\bin\b.EXE)", R"(C:\App\bin\x64\c.exe)", R"(C:\App\bin\x64\deep\d.exe)",
        R"(C:\App\tool.exe.bak)", R"(C:\App\run.ex)", R"(C:\App\.exe)", R"(C:\Elsewhere\e.exe)"}) {
    ASSERT_TRUE(write_pe_file(path));
  }
  // A folder named like an executable is entered, not collected.
  ASSERT_TRUE(platform::create_directories(R"(C:\App\folder.exe)"));
  // If links were entered, e.exe would appear through C:\App\junction.
  fs::create_directory_symlink(root.drive_c() + "/Elsewhere", root.drive_c() + "/App/junction");
  fs::create_directory_symlink(root.drive_c() + "/Elsewhere", root.drive_c() + "/App/linked.exe");

  std::vector<std::string> found;
  collect_exe_files(R"(C:\App)", 2, found);
  // Listing order (NTFS: upper-cased names), a link with an executable's name counts as a file.
  EXPECT_EQ(found, (std::vector<std::string>{R"(C:\App\a.exe)", R"(C:\App\bin\b.EXE)",
                                             R"(C:\App\bin\x64\c.exe)", R"(C:\App\linked.exe)"}));
  found.clear();
  collect_exe_files(R"(C:\App)", 0, found);
  EXPECT_EQ(found, (std::vector<std::string>{R"(C:\App\a.exe)", R"(C:\App\linked.exe)"}));
  // A missing folder adds nothing, so the two earlier results remain.
  collect_exe_files(R"(C:\Missing)", 2, found);
  EXPECT_EQ(found.size(), 2u);
}

}  // namespace
}  // namespace vantoro::apps
