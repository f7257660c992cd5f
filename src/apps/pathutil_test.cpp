/*
 * Tables of inputs and expected outputs pin down the path helpers. They cover key normalization,
 * lower-cased file names, package-folder detection, executable paths found in command texts,
 * parents and joins, lossy UTF-8 repair, and part-by-part comparison and ordering. Each row
 * streams its input into the failure message, so a failing case names itself. No test shares state
 * with another, so they may run in any order.
 */
#include "apps/pathutil.h"

#include <gtest/gtest.h>

#include "apps/candidate.h"

namespace vantoro::apps {
namespace {

using Strings = std::vector<std::string>;

TEST(PathUtil, NormalizesPathKeys) {
  // Per these rows, a key is trimmed, has "/" turned into "\", is lower-cased beyond ASCII, has
  // repeated and trailing separators dropped (so "C:\" becomes "c:") and has invalid bytes
  // replaced.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"C:/Program Files/Foo/ ", R"(c:\program files\foo)"},
      {R"(c:\program files\FOO\)", R"(c:\program files\foo)"},
      {R"(C:\)", "c:"},
      {R"(D:\Games\)", R"(d:\games)"},
      {" C:/X/App.EXE ", R"(c:\x\app.exe)"},
      {R"(C:\a\\\)", R"(c:\a)"},
      {R"(C:\ÄRGER\Straße)", R"(c:\ärger\straße)"},
      {"C:\\bad\xff.exe", "c:\\bad\xEF\xBF\xBD.exe"},
      {"", ""},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(normalize_path_key(path), key) << path;
}

TEST(PathUtil, TakesLowerCaseFileNames) {
  // Roots, bare drives, ".." and a share's root give ""; a trailing separator or "." gives the
  // folder's own name; "/" splits names as "\" does.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"(C:\Program Files\App\App.EXE)", "app.exe"},
      {R"(C:\)", ""},
      {"C:", ""},
      {R"(C:\a\..)", ""},
      {R"(C:\a\b\)", "b"},
      {R"(C:\a\b\.)", "b"},
      {"C:/a/Tool.exe", "tool.exe"},
      {"plain.EXE", "plain.exe"},
      {R"(\\server\share)", ""},
      {R"(\\server\share\Run.exe)", "run.exe"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(file_name_lower(path), name) << path;
}

TEST(PathUtil, KnowsPackageFolders) {
  EXPECT_TRUE(is_packaged_app_path(R"(C:\Program Files\WindowsApps\Pkg_1.0_x64__abc\app.exe)"));
  EXPECT_TRUE(is_packaged_app_path(R"(C:\Windows\SystemApps\Shell\app.exe)"));
  EXPECT_TRUE(is_packaged_app_path("c:/program files/windowsapps/x"));
  // The package folder itself, with or without a trailing separator, does not count; only
  // something below it does.
  EXPECT_FALSE(is_packaged_app_path(R"(C:\Program Files\WindowsApps)"));
  EXPECT_FALSE(is_packaged_app_path(R"(C:\Program Files\WindowsApps\)"));
  // The folder name must match whole, so a name that merely ends in WindowsApps is not a package
  // folder.
  EXPECT_FALSE(is_packaged_app_path(R"(C:\Program Files\MyWindowsApps\x.exe)"));
}

TEST(PathUtil, FindsExecutablePathsInCommandTexts) {
  // A candidate starts at a drive letter followed by ":\" that is not preceded by a letter. Quotes
  // and leading text around it are ignored. A quote, "<" or "|" inside drops that candidate, and
  // the search moves to the next drive start.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {R"(C:\Program Files\App\unins000.exe /SILENT)", R"(C:\Program Files\App\unins000.exe)"},
      {R"("C:\Program Files\App\unins000.exe" /SILENT)", R"(C:\Program Files\App\unins000.exe)"},
      {"MsiExec.exe /X{12345678-1234-1234-1234-123456789012}", std::nullopt},
      {R"(rundll32.exe C:\Windows\system32\shell32.dll,Control_RunDLL)", std::nullopt},
      {R"(xC:\a.exe)", std::nullopt},
      {R"(/path=C:\Tools\Run.EXE --x)", R"(C:\Tools\Run.EXE)"},
      {R"('C:\q\a.exe')", R"(C:\q\a.exe)"},
      {"\tC:\\t\\a.exe", R"(C:\t\a.exe)"},
      {R"(C:\a" b.exe D:\c.exe)", R"(D:\c.exe)"},
      {R"(C:\a|b.exe)", std::nullopt},  // the only drive start is dropped, the next has no ".exe" after it
      {R"(C:\a<b.exe E:\e.exe)", R"(E:\e.exe)"},
      {R"(C:/a.exe)", std::nullopt},
      {R"(C:\)", std::nullopt},
      {R"(C:\x)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, path] : cases) EXPECT_EQ(extract_exe_path(text), path) << text;

  // All paths in text order; an empty vector when the text has none.
  EXPECT_EQ(extract_exe_paths(R"("C:\A\a.exe" "D:\B\b.exe")"), (Strings{R"(C:\A\a.exe)", R"(D:\B\b.exe)"}));
  EXPECT_EQ(extract_exe_paths("no path"), Strings{});
  // The search goes on after the first ".exe" of what is left, which here is not the end of the path found.
  EXPECT_EQ(extract_exe_paths(R"(run.exe C:\x\tool.exe)"), (Strings{R"(C:\x\tool.exe)", R"(C:\x\tool.exe)"}));
}

TEST(PathUtil, TakesParentsAndJoinsNames) {
  // The root keeps its separator ("C:\"); doubled and trailing separators are skipped before the
  // last name is cut off; a root or bare drive has no parent.
  EXPECT_EQ(parent_folder(R"(C:\Program Files\Bar\unins000.exe)"), R"(C:\Program Files\Bar)");
  EXPECT_EQ(parent_folder(R"(C:\setup.exe)"), R"(C:\)");
  EXPECT_EQ(parent_folder(R"(C:\a\\b.exe)"), R"(C:\a)");
  EXPECT_EQ(parent_folder(R"(C:\a\b\)"), R"(C:\a)");
  EXPECT_EQ(parent_folder(R"(C:\)"), std::nullopt);
  EXPECT_EQ(parent_folder("C:"), std::nullopt);
  // A backslash is added only between a folder and a name, never after one already there, and
  // never after a bare drive, which keeps "C:Downloads" drive-relative.
  EXPECT_EQ(join_path(R"(C:\a)", "b.exe"), R"(C:\a\b.exe)");
  EXPECT_EQ(join_path(R"(C:\a\)", "b.exe"), R"(C:\a\b.exe)");
  EXPECT_EQ(join_path("C:", "Downloads"), "C:Downloads");
  // Valid two- and four-byte sequences pass through; the truncated "\xE2\x82" becomes one
  // replacement sequence, while "\xFF" and "\xC0" each become their own.
  EXPECT_EQ(lossy_text("ok \xC3\xA4 \xE2\x82 \xF0\x9F\x98\x80 \xFF\xC0"),
            "ok \xC3\xA4 \xEF\xBF\xBD \xF0\x9F\x98\x80 "
            "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(PathUtil, ComparesPathsPartByPart) {
  // The drive letter without regard to case, every other name as bytes; separators and "." do not count.
  EXPECT_TRUE(same_path(R"(c:\Foo\bar)", R"(C:/Foo//bar/)"));
  EXPECT_TRUE(same_path(R"(C:\Foo\.\bar)", R"(C:\Foo\bar)"));
  // Names other than the drive letter are compared as bytes, so case matters there.
  EXPECT_FALSE(same_path(R"(C:\Foo)", R"(C:\foo)"));
  EXPECT_FALSE(same_path(R"(C:\Foo)", R"(D:\Foo)"));
  // stable_sort keeps the input order of paths that compare equal; the mix covers case, drives,
  // prefixes and names that share a beginning.
  Strings paths = {R"(C:\b\x.exe)", R"(C:\a\z.exe)", R"(C:\a.exe)", R"(C:\a\bin\a.exe)",
                   R"(c:\A\y.exe)", R"(C:\a)",       R"(D:\a.exe)", R"(C:\a-b\a.exe)"};
  std::stable_sort(paths.begin(), paths.end(),
                   [](const auto& a, const auto& b) { return compare_paths(a, b) < 0; });
  // A path that is a leading part of another first; "C:\a" < "C:\a\..." < "C:\a-b" (the name "a" ends first).
  EXPECT_EQ(paths, (Strings{R"(c:\A\y.exe)", R"(C:\a)", R"(C:\a\bin\a.exe)", R"(C:\a\z.exe)",
                            R"(C:\a-b\a.exe)", R"(C:\a.exe)", R"(C:\b\x.exe)", R"(D:\a.exe)"}));
}

}  // namespace
}  // namespace vantoro::apps
