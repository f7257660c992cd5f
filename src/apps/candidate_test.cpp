/*
 * Tests resolution and merging on executables written into a temporary root: each test builds
 * evidence with evidence_of, resolves it through the fixture, which clears the report before every
 * call, and checks the resolutions, the unresolved entries, the report lines and the merged
 * candidates.
 */
#include "apps/candidate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/files.h"
#include "platform/paths.h"
#include "testing/pe_file.h"
#include "testing/temp_root.h"

namespace vantoro::apps {
namespace {

using vantoro::testing::PeFile;
using vantoro::testing::write_pe_file;
using Kind = ResolutionMethod::Kind;
using Strings = std::vector<std::string>;

// The fields a test may set on one piece of evidence; the source defaults to Shortcuts.
struct Ev {
  AppSource source = AppSource::Shortcuts;
  std::optional<std::string> exe = std::nullopt;
  std::optional<std::string> arguments = std::nullopt;
  std::optional<std::string> install_dir = std::nullopt;
  std::optional<std::string> name = std::nullopt;
  std::optional<std::string> app_id = std::nullopt;
  bool hidden = false;
};

std::vector<AppEvidence> evidence_of(std::initializer_list<Ev> items) {
  std::vector<AppEvidence> out;
  for (const auto& item : items) {
    // Each origin is "origin" plus its position, so origins stay distinct.
    AppEvidence evidence("origin" + std::to_string(out.size()), item.source);
    if (item.exe) evidence.set_exe(*item.exe);
    if (item.arguments) evidence.set_arguments(*item.arguments);
    if (item.install_dir) evidence.set_install_dir(*item.install_dir);
    if (item.name) evidence.set_name(*item.name);
    if (item.app_id) evidence.set_app_id(*item.app_id);
    evidence.set_hidden(item.hidden);
    out.push_back(std::move(evidence));
  }
  return out;
}

// getline drops the newlines, so the report compares line by line without them.
Strings lines_of(const std::string& text) {
  Strings lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Resolution : public ::testing::Test {
 protected:
  // Every file is a GUI executable unless the test passes another PE file, as for the console
  // tools.
  void make_exes(std::initializer_list<const char*> paths, const PeFile& file = PeFile::gui()) {
    for (const char* path : paths) ASSERT_TRUE(write_pe_file(path, file));
  }
  void make_folder(std::string_view path) { ASSERT_TRUE(platform::create_directories(path)); }

  // Clearing before each call lets report() show only the lines of that call.
  ResolvedTargets resolve(const std::vector<AppEvidence>& evidence) {
    report_.str("");
    return resolve_candidate_targets(evidence, report_);
  }
  std::vector<AppCandidate> index(const ResolvedTargets& targets, const std::vector<AppEvidence>& evidence) {
    report_.str("");
    return build_path_index(targets.resolutions, evidence, report_);
  }
  Strings report() const { return lines_of(report_.str()); }

  static Strings paths_of(const ResolvedTargets& targets) {
    Strings out;
    for (const auto& r : targets.resolutions) out.push_back(r.path);
    return out;
  }

  vantoro::testing::TempRoot root_;
  std::ostringstream report_;
};

// With nothing to resolve the report has no per-method line, only the index and unresolved counts.
TEST_F(Resolution, NoEvidenceWritesTheZeroLines) {
  const std::vector<AppEvidence> none;
  auto targets = resolve(none);
  EXPECT_EQ(report(), (Strings{"[apps] Pfadindex: 0 existierende Exe-Vollpfade",
                               "[apps] unaufgelöst: 0 Belege (werden gemeldet, nicht verworfen)"}));
  EXPECT_TRUE(index(targets, none).empty());
  EXPECT_EQ(report(), Strings{"[apps] 0 Zuordnungen → 0 eindeutige Vollpfade"});
}

TEST_F(Resolution, OneFileInTwoSpellingsIsOneCandidateThatItsFolderReaches) {
  make_exes({R"(C:\Program Files\Foo\Foo.exe)", R"(C:\Program Files\Foo\bin\x64\Helper.exe)"});
  const auto evidence = evidence_of({
      {.source = AppSource::Shortcuts, .exe = R"(C:\Program Files\Foo\Foo.exe)", .name = "Foo"},
      {.source = AppSource::AppPaths, .exe = R"(c:\program files\foo\FOO.EXE)", .name = "FOO"},
      {.source = AppSource::Registry, .install_dir = R"(C:\Program Files\Foo)", .name = "Foo Suite"},
      {.source = AppSource::AppPaths, .exe = R"(C:\Program Files\Foo\bin\x64\Helper.exe)"},
  });
  // Evidence 0, 1 and 3 name existing files directly; the folder of evidence 2 reaches both
  // indexed files, giving 3 direct and 2 cross-reference lines.
  auto targets = resolve(evidence);
  EXPECT_EQ(report(), (Strings{
                          "[apps] Pfadindex: 2 existierende Exe-Vollpfade",
                          "[apps] B0-direkt                  3 Zuordnungen",
                          "[apps] B2-querverweis             2 Zuordnungen",
                          "[apps] unaufgelöst: 0 Belege (werden gemeldet, nicht verworfen)",
                      }));
  // The folder reaches the indexed executables at any depth below it, spelled as the earlier evidence has it.
  EXPECT_EQ(paths_of(targets),
            (Strings{R"(C:\Program Files\Foo\Foo.exe)", R"(c:\program files\foo\FOO.EXE)",
                     R"(C:\Program Files\Foo\bin\x64\Helper.exe)", R"(C:\Program Files\Foo\Foo.exe)",
                     R"(C:\Program Files\Foo\bin\x64\Helper.exe)"}));
  // The folder's two resolutions come in index key order, "...\foo\bin\x64\helper.exe" before
  // "...\foo\foo.exe" since "b" is below "f"; each names the source the index kept: AppPaths for
  // Helper, Shortcuts for Foo.
  EXPECT_EQ(targets.resolutions[2].method, ResolutionMethod::cross_reference(AppSource::AppPaths));
  EXPECT_EQ(targets.resolutions[3].method, ResolutionMethod::cross_reference(AppSource::Shortcuts));

  auto candidates = index(targets, evidence);
  // Five resolutions collapse to two keys, since both spellings of Foo.exe normalize alike.
  EXPECT_EQ(report(), Strings{"[apps] 5 Zuordnungen → 2 eindeutige Vollpfade"});
  ASSERT_EQ(candidates.size(), 2u);
  const AppCandidate& foo = candidates[0];
  EXPECT_EQ(foo.path, R"(C:\Program Files\Foo\Foo.exe)");
  EXPECT_EQ(foo.exe, "foo.exe");
  // Sources appear in the order their resolutions reached the file: the direct shortcut, the
  // direct App Paths entry, then the registry folder.
  EXPECT_EQ(foo.sources, (std::vector{AppSource::Shortcuts, AppSource::AppPaths, AppSource::Registry}));
  Strings methods;
  for (const auto& method : foo.methods) methods.push_back(resolution_method_text(method));
  // The two direct resolutions share one method entry.
  EXPECT_EQ(methods, (Strings{"B0-direkt", "B2-querverweis(<-shortcuts)"}));
  // Only evidence that names the file itself names it.
  EXPECT_EQ(foo.names, (std::vector<std::pair<AppSource, std::string>>{{AppSource::Shortcuts, "Foo"},
                                                                       {AppSource::AppPaths, "FOO"}}));
  EXPECT_EQ(foo.install_dirs, Strings{R"(C:\Program Files\Foo)"});
  EXPECT_TRUE(foo.declared);
  // build_path_index leaves the name, its origin and the category at their defaults.
  EXPECT_EQ(foo.name_origin, "dateiname");
  EXPECT_EQ(foo.category, AppCategory::Application);
}

TEST_F(Resolution, FoldersFallBackToWalkingAndReportWhatTheyLack) {
  make_exes({R"(C:\Program Files\Foo\Foo.exe)", R"(C:\Program Files\Foo2\Foo2.exe)",
             R"(C:\Program Files\Bar\Bar.exe)", R"(C:\Program Files\Bar\unins000.exe)"});
  make_exes({R"(C:\Tools\cli.exe)", R"(C:\Tools\sub\other.exe)"}, PeFile::console());
  make_folder(R"(C:\Empty)");
  // Evidence 2 and 3 find Bar by its uninstaller's folder, quoted or not; MsiExec.exe leads to no
  // folder; C:\Tools holds only console programs; C:\Empty holds nothing; C:\Missing does not
  // exist.
  const auto evidence = evidence_of({
      {.source = AppSource::Shortcuts, .exe = R"(C:\Program Files\Foo\Foo.exe)"},
      // Foo2 is no folder below Foo: walked, not cross-referenced.
      {.source = AppSource::Registry, .install_dir = R"(C:\Program Files\Foo2)"},
      {.source = AppSource::Registry, .arguments = R"(C:\Program Files\Bar\unins000.exe /SILENT)"},
      {.source = AppSource::Registry, .arguments = R"("C:\Program Files\Bar\unins000.exe" /SILENT)"},
      {.source = AppSource::Registry, .arguments = "MsiExec.exe /X{12345678-1234-1234-1234-123456789012}"},
      {.source = AppSource::Registry, .install_dir = R"(C:\Tools)"},
      {.source = AppSource::Registry, .install_dir = R"(C:\Empty)"},
      {.source = AppSource::Registry, .arguments = R"(C:\Missing\unins000.exe)"},
      // A setup program at the drive's root makes the whole drive its folder.
      {.source = AppSource::Registry, .arguments = R"(C:\setup.exe /remove)"},
  });
  auto targets = resolve(evidence);
  using R = std::tuple<std::string, std::size_t, Kind>;
  std::vector<R> got;
  for (const auto& r : targets.resolutions) got.emplace_back(r.path, r.evidence, r.method.kind);
  // The uninstaller is a GUI executable too, so walking Bar yields both files; the drive root of
  // evidence 8 finds Foo.exe in the index and is not walked.
  EXPECT_EQ(got, (std::vector<R>{
                     {R"(C:\Program Files\Foo\Foo.exe)", 0, Kind::Direct},
                     {R"(C:\Program Files\Foo2\Foo2.exe)", 1, Kind::DirectoryTree},
                     {R"(C:\Program Files\Bar\Bar.exe)", 2, Kind::DirectoryTree},
                     {R"(C:\Program Files\Bar\unins000.exe)", 2, Kind::DirectoryTree},
                     {R"(C:\Program Files\Bar\Bar.exe)", 3, Kind::DirectoryTree},
                     {R"(C:\Program Files\Bar\unins000.exe)", 3, Kind::DirectoryTree},
                     {R"(C:\Program Files\Foo\Foo.exe)", 8, Kind::CrossReference},
                 }));
  using U = std::pair<std::size_t, std::string_view>;
  std::vector<U> unresolved;
  for (const auto& u : targets.unresolved) unresolved.emplace_back(u.evidence, u.reason);
  EXPECT_EQ(
      unresolved,
      (std::vector<U>{
          {4, kNoTargetNoFolder}, {5, kNoGuiExeInFolder}, {6, kNoGuiExeInFolder}, {7, kNoTargetNoFolder}}));
  // Only Foo.exe is named directly, so the index holds one path; walks give five resolutions.
  EXPECT_EQ(report(), (Strings{
                          "[apps] Pfadindex: 1 existierende Exe-Vollpfade",
                          "[apps] B0-direkt                  1 Zuordnungen",
                          "[apps] B2-querverweis             1 Zuordnungen",
                          "[apps] B3-verzeichnisbaum         5 Zuordnungen",
                          "[apps] unaufgelöst: 4 Belege (werden gemeldet, nicht verworfen)",
                      }));

  auto candidates = index(targets, evidence);
  // Foo.exe, Foo2.exe, Bar.exe and unins000.exe, in the order of first appearance.
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_TRUE(candidates[0].declared);   // Foo.exe: direct
  EXPECT_FALSE(candidates[1].declared);  // Foo2.exe: only walked
  EXPECT_TRUE(candidates[1].names.empty());
}

TEST_F(Resolution, WalkingTakesTheFirstTwelveGuiExecutablesInPathOrder) {
  Strings expected;
  // The files are made from tool29 down to tool10, so the expected order cannot come from creation
  // order; tool10 to tool21 are the twelve that sort first.
  for (int i = 20; i-- > 0;) make_exes({(R"(C:\Suite\tool)" + std::to_string(10 + i) + ".exe").c_str()});
  for (int i = 0; i < 12; ++i) expected.push_back(R"(C:\Suite\tool)" + std::to_string(10 + i) + ".exe");
  auto targets = resolve(evidence_of({{.source = AppSource::Registry, .install_dir = R"(C:\Suite)"}}));
  EXPECT_EQ(paths_of(targets), expected);
}

TEST_F(Resolution, PackageFoldersCountUnseenOnlyForThePackageSources) {
  const std::string packaged = R"(C:\Program Files\WindowsApps\Pkg_1.0_x64__abc\app.exe)";
  // The package folder exists, but the executable inside it does not.
  make_folder(R"(C:\Program Files\WindowsApps)");
  const auto evidence = evidence_of({
      {.source = AppSource::Msix, .exe = packaged},
      {.source = AppSource::AppsFolder, .exe = packaged},
      {.source = AppSource::Shortcuts, .exe = packaged, .install_dir = R"(C:\Program Files\WindowsApps)"},
      {.source = AppSource::Registry, .exe = packaged},
  });
  // Msix and AppsFolder accept the unseen path directly; the shortcut's folder reaches it through
  // the index, whose entry came from the Msix evidence; the registry evidence has neither an
  // accepted exe nor a folder and stays unresolved.
  auto targets = resolve(evidence);
  ASSERT_EQ(targets.resolutions.size(), 3u);
  EXPECT_EQ(targets.resolutions[0].method.kind, Kind::Direct);
  EXPECT_EQ(targets.resolutions[1].method.kind, Kind::Direct);
  EXPECT_EQ(targets.resolutions[2].method, ResolutionMethod::cross_reference(AppSource::Msix));
  ASSERT_EQ(targets.unresolved.size(), 1u);
  EXPECT_EQ(targets.unresolved[0].evidence, 3u);
}

TEST_F(Resolution, SquirrelLaunchersResolveToTheNewestProgramTheyStart) {
  namespace fs = std::filesystem;
  const std::string folder = R"(C:\Users\U\AppData\Local\Chat\)";
  const std::string launcher = folder + "Update.exe";
  make_exes({launcher.c_str(), (folder + "Chat.exe").c_str(), (folder + R"(app-1.2.0\Chat.exe)").c_str(),
             (folder + R"(app-1.2.0\My Chat.exe)").c_str()});
  // Times are set two days in the past from one base, so only their differences matter.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(48);
  const auto set_time = [&](const std::string& win_path, int seconds) {
    // host_path maps the Windows path to a file on the host, whose modification time is then set.
    fs::last_write_time(*platform::host_path(win_path), base + std::chrono::seconds(seconds));
  };
  const std::string top = folder + "Chat.exe";
  const std::string versioned = folder + R"(app-1.2.0\Chat.exe)";

  set_time(top, 10);
  set_time(versioned, 10);  // a tie goes to the later in path order
  // In path order Chat.exe comes before app-1.2.0\Chat.exe, as "C" is below "a" in bytes, so the
  // versioned file wins the tie.
  EXPECT_EQ(resolve_squirrel_target(launcher, "--processStart Chat.exe"), versioned);
  // Now the top-level file is newer and wins every case that asks for chat.exe.
  set_time(top, 20);
  // "app-1.2.0/CHAT.EXE" keeps only its lower-cased file name; "--other=Chat.exe" is no start
  // switch and "Chat" names no executable, so that line finds nothing.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"--processStart Chat.exe", top},
      {"--processStart=Chat.exe", top},
      {"--PROCESSSTARTANDWAIT Chat.exe", top},
      {R"(--processStart "My Chat.exe")", folder + R"(app-1.2.0\My Chat.exe)"},
      {"--processStart app-1.2.0/CHAT.EXE", top},
      {"--other=Chat.exe --processStart Chat", std::nullopt},
      {"--processStart", std::nullopt},
      {"--processStart Missing.exe", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [arguments, target] : cases) {
    EXPECT_EQ(resolve_squirrel_target(launcher, arguments), target) << arguments;
  }
  // A launcher given without a folder has nowhere to search.
  EXPECT_EQ(resolve_squirrel_target("Update.exe", "--processStart Chat.exe"), std::nullopt);

  // The second launcher names no program file and the third has no arguments, so both resolve to
  // the launcher itself.
  auto targets = resolve(evidence_of({
      {.exe = launcher, .arguments = "--processStart Chat.exe", .name = "Chat"},
      {.exe = launcher, .arguments = "--processStart Chat"},
      {.exe = launcher},
  }));
  ASSERT_EQ(targets.resolutions.size(), 3u);
  EXPECT_EQ(targets.resolutions[0].path, top);
  EXPECT_EQ(targets.resolutions[0].method.kind, Kind::Squirrel);
  EXPECT_EQ(targets.resolutions[1].method.kind, Kind::Direct);
  EXPECT_EQ(targets.resolutions[2].method.kind, Kind::Direct);
  // The per-method lines follow the labels' byte order, direkt before squirrel.
  EXPECT_EQ(report()[1], "[apps] B0-direkt                  2 Zuordnungen");
  EXPECT_EQ(report()[2], "[apps] B0-squirrel                1 Zuordnungen");
}

TEST_F(Resolution, CandidatesMergeWhatTheirEvidenceSays) {
  make_exes({R"(C:\App\App.exe)", R"(C:\Walk\Walk.exe)", R"(C:\Other\App.exe)"});
  std::vector<AppEvidence> evidence = evidence_of({
      {.source = AppSource::Registry, .install_dir = R"(C:\App)", .name = "Suite"},
      {.source = AppSource::Msix,
       .exe = R"(C:\App\App.exe)",
       .install_dir = R"(C:\App)",
       .name = "App",
       .app_id = "Pkg!App",
       .hidden = true},
      {.source = AppSource::AppsFolder,
       .exe = R"(c:\app\app.exe)",
       .install_dir = "c:/App/",
       .name = "App",
       .app_id = "Pkg!App"},
      {.source = AppSource::Registry, .install_dir = R"(C:\Walk)", .name = "Walk"},
  });
  // 120 further direct hits on C:\Other\App.exe widen the count to three digits: 2 from Msix and
  // AppsFolder plus 120 gives 122.
  for (int i = 0; i < 120; ++i) {
    AppEvidence repeat("repeat", AppSource::AppPaths);
    repeat.set_exe(R"(C:\Other\App.exe)");
    evidence.push_back(std::move(repeat));
  }
  auto targets = resolve(evidence);
  // The count is right-aligned in five characters after the label padded to 22.
  EXPECT_EQ(report()[1], "[apps] B0-direkt                122 Zuordnungen");
  auto candidates = index(targets, evidence);
  ASSERT_EQ(candidates.size(), 3u);
  const AppCandidate& app = candidates[0];  // first reached through the folder of the first evidence
  EXPECT_EQ(app.path, R"(C:\App\App.exe)");
  // The registry folder reaches the file first by cross reference; the repeats belong to
  // C:\Other\App.exe and add no source here.
  EXPECT_EQ(app.sources, (std::vector{AppSource::Registry, AppSource::Msix, AppSource::AppsFolder}));
  EXPECT_EQ(app.app_ids, Strings{"Pkg!App"});
  EXPECT_EQ(app.install_dirs, Strings{R"(C:\App)"});  // the same folder in other spellings
  // Set by the Msix evidence alone.
  EXPECT_TRUE(app.hidden);
  EXPECT_TRUE(app.declared);
  // Names only from evidence that names the file itself.
  EXPECT_EQ(app.names, (std::vector<std::pair<AppSource, std::string>>{{AppSource::Msix, "App"},
                                                                       {AppSource::AppsFolder, "App"}}));
  EXPECT_EQ(candidates[1].path, R"(C:\Walk\Walk.exe)");
  // Only walked, so neither declared nor named.
  EXPECT_FALSE(candidates[1].declared);
  EXPECT_TRUE(candidates[1].names.empty());
  EXPECT_EQ(candidates[2].sources, std::vector{AppSource::AppPaths});
}

}  // namespace
}  // namespace vantoro::apps
