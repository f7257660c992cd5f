/*
 * Tests drive-path parsing and its canonical text, joining and splitting, case-insensitive
 * equality, and the Windows listing order of names.
 */
#include "platform/winpath.h"

#include <gtest/gtest.h>

namespace vantoro::platform {
namespace {

TEST(WinPath, ParsesDrivePathsInEveryForm) {
  struct Case {
    std::string_view input;
    std::string_view text;
  };
  // Each input is paired with the canonical text it must produce. The cases cover lower-case
  // drives, forward slashes, ".", "..", trailing and doubled separators, the bare drive, and the
  // long-path prefix.
  const Case cases[] = {
      {R"(C:\ProgramData\Vantoro\state)", R"(C:\ProgramData\Vantoro\state)"},
      {"c:/ProgramData/Vantoro/", R"(C:\ProgramData\Vantoro)"},
      {R"(C:\a\.\b\..\c)", R"(C:\a\c)"},
      {R"(C:\..\..\x)", R"(C:\x)"},
      {"C:", R"(C:\)"},
      {R"(C:\)", R"(C:\)"},
      {R"(\\?\D:\long\path)", R"(D:\long\path)"},
      {R"(C:\\double\\sep)", R"(C:\double\sep)"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_win_path(c.input);
    ASSERT_TRUE(parsed) << c.input;
    EXPECT_EQ(parsed->text(), c.text) << c.input;
  }
  // Each of these lacks a drive letter followed by a colon and then a separator or the end, so
  // each must be refused.
  for (std::string_view bad : {"", "relative\\x", R"(\\server\share)", "C:x", R"(\rooted)", "1:\\x"}) {
    EXPECT_FALSE(parse_win_path(bad)) << bad;
  }
}

TEST(WinPath, JoinsSplitsAndComparesLikeWindows) {
  EXPECT_EQ(win_join(R"(C:\Program Files\Vantoro)", "vantoro.exe"),
            R"(C:\Program Files\Vantoro\vantoro.exe)");
  EXPECT_EQ(win_join(R"(C:\)", R"(\x)"), R"(C:\x)");
  EXPECT_EQ(win_parent(R"(C:\a\b.exe)"), R"(C:\a)");
  EXPECT_EQ(win_parent(R"(C:\a)"), R"(C:\)");
  EXPECT_EQ(win_parent("C:/a/b"), "C:/a");
  EXPECT_EQ(win_parent(R"(C:\)"), std::nullopt);
  EXPECT_EQ(win_parent("name.exe"), std::nullopt);
  EXPECT_EQ(win_file_name(R"(C:\a\Vantoro.EXE)"), "Vantoro.EXE");
  EXPECT_EQ(win_file_name("plain"), "plain");
  EXPECT_EQ(win_lower("C:\\ÄRGER\\İ\\Straße.EXE"), "c:\\ärger\\i̇\\straße.exe");
  EXPECT_TRUE(
      win_paths_equal(R"(C:\Program Files\VANTORO\vantoro.exe)", "c:/program files/vantoro/Vantoro.exe"));
  EXPECT_FALSE(win_paths_equal(R"(C:\a\vantoro.exe)", R"(D:\a\vantoro.exe)"));
  EXPECT_FALSE(win_paths_equal(R"(C:\a\vantoro.exe)", "not a path"));
}

TEST(WinPath, OrdersNamesAsWindowsListsThem) {
  EXPECT_TRUE(win_name_less("ab", "a_"));  // 'B' < '_' once upper-cased, though 'b' > '_'
  EXPECT_TRUE(win_name_less("a", "ab"));
  // Upper-cased, 'Z' (0x5A) still precedes 'Ä' (0xC4).
  EXPECT_TRUE(win_name_less("Zebra", "äpfel"));
  EXPECT_FALSE(win_name_less("ABC", "ABC"));
  EXPECT_TRUE(win_name_less("ABC", "abc"));  // equal but for case: by bytes, so the order is total
  // Characters beyond the basic plane sort by their surrogates, below U+E000 and above.
  EXPECT_TRUE(win_name_less("\xF0\x9F\x98\x80", "\xEE\x80\x80"));
  // The ill-formed byte sorts as U+FFFD, which is below U+FFFE.
  EXPECT_TRUE(win_name_less("\xFF", "\xEF\xBF\xBE"));  // an ill-formed byte reads as U+FFFD
  std::vector<std::string> names{"b", "A_", "Ab", "a"};
  sort_win_names(names);
  // The keys are "A", "AB", "A_" and "B", and '_' (0x5F) is above 'B' (0x42).
  EXPECT_EQ(names, (std::vector<std::string>{"a", "Ab", "A_", "b"}));
}

}  // namespace
}  // namespace vantoro::platform
