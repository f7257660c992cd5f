/*
 * Tests the whole app scan through its report text and result, using an in-memory registry, a
 * temporary drive C and a map-backed environment. The fixture keeps the real registry-based
 * sources, replaces the AppsFolder and shortcut scans with vectors a test fills, and clears the
 * report before each scan. Most tests compare whole report lines or exact blocks of them, so any
 * change to wording, padding, order or counts in the scan shows up here.
 */
#include "apps/diagnostics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"
#include "platform/linux/shell_stand_in.h"
#include "platform/paths.h"
#include "testing/pe_file.h"
#include "testing/temp_root.h"

namespace vantoro::apps {
namespace {

using platform::RegValue;
using records::DetectedApp;
using vantoro::testing::PeFile;
using vantoro::testing::write_pe_file;

// Registry key prefixes; the helpers append the subkey name to these.
constexpr std::string_view kUninstall = R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr std::string_view kAppPaths = R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\)";

class AppScan : public ::testing::Test {
 protected:
  // The five sources; the registry ones read this test's registry, the others give what a test puts in.
  std::vector<EvidenceSource> sources() {
    // Indices follow the standard table order: 0 is AppsFolder and 1 is shortcuts.
    auto table = standard_evidence_sources(*registry_, lookup_, report_);
    // The lambdas return copies of the vectors at scan time, so tests may keep filling the vectors
    // until scan() runs.
    table[0].scan = [this] { return apps_folder_; };
    table[1].scan = [this] { return shortcuts_; };
    return table;
  }

  AppScanReport scan() {
    // Empties the report so that only this scan's lines are compared; the table is rebuilt on
    // every call.
    report_.str("");
    const auto table = sources();
    return run_app_scan_report(table, lookup(), report_);
  }

  const EnvironmentLookup& lookup() const { return lookup_; }

  // Sets each named string value under the Uninstall key KEY. ASSERT_TRUE returns only from this
  // helper on failure, which is why the helper returns void; the failure is still recorded for the
  // test.
  void uninstall(std::string_view key,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    for (const auto& [name, text] : values) {
      ASSERT_TRUE(registry_->set_value(std::string(kUninstall) + std::string(key), name,
                                       RegValue::sz(std::string(text))));
    }
  }
  // Sets the default value, the one with an empty name, of App Paths entry KEY to TARGET.
  void app_path(std::string_view key, std::string_view target) {
    ASSERT_TRUE(registry_->set_value(std::string(kAppPaths) + std::string(key), "",
                                     RegValue::sz(std::string(target))));
  }
  // Writes an executable file at PATH, a GUI one by default; tests pass PeFile::console() where
  // they need a console subsystem.
  static void exe(std::string_view path, const PeFile& file = PeFile::gui()) {
    ASSERT_TRUE(write_pe_file(path, file));
  }
  // Builds evidence the way a shortcut gives it: the origin is a .lnk file named after NAME under
  // a Start Menu folder, with EXE and NAME set.
  static AppEvidence shortcut(std::string_view exe, std::string_view name) {
    AppEvidence evidence(R"(C:\Users\x\Start Menu\)" + std::string(name) + ".lnk", AppSource::Shortcuts);
    evidence.set_exe(std::string(exe));
    evidence.set_name(name);
    return evidence;
  }

  std::string report() const { return report_.str(); }

  // drive_c() gives the host folder that holds drive C, as the symlink in one test shows.
  vantoro::testing::TempRoot root_;
  std::unique_ptr<platform::Registry> registry_ = platform::memory_registry();
  std::map<std::string, std::string> environment_;
  // Reads environment_ at call time, so tests can set variables after the fixture is built.
  const EnvironmentLookup lookup_ = [this](std::string_view name) -> std::optional<std::string> {
    auto it = environment_.find(std::string(name));
    return it == environment_.end() ? std::nullopt : std::optional(it->second);
  };
  std::vector<AppEvidence> apps_folder_;
  std::vector<AppEvidence> shortcuts_;
  std::ostringstream report_;
};

// With nothing found, every stage still writes its line. On the empty registry the MSIX source
// reports its repository as unreadable, and the name-origin line ends right after its colon.
TEST_F(AppScan, WithAllSourcesEmptyTheFrameIsAllThereIs) {
  const auto result = scan();
  EXPECT_TRUE(result.apps.empty());
  EXPECT_EQ(result.offered, 0u);
  EXPECT_EQ(report(),
            "[apps] AppsFolder: 0 Belege\n"
            "[apps] Verknüpfungen: 0 Belege\n"
            "[apps] Registry: 0 Belege\n"
            "[apps] MSIX-Repository nicht lesbar — Quelle übersprungen\n"
            "[apps] MSIX: 0 Belege\n"
            "[apps] App Paths: 0 Belege\n"
            "[apps] 0 Belege aus 5 Quellen\n"
            "[apps] Pfadindex: 0 existierende Exe-Vollpfade\n"
            "[apps] unaufgelöst: 0 Belege (werden gemeldet, nicht verworfen)\n"
            "[apps] 0 Zuordnungen → 0 eindeutige Vollpfade\n"
            "[apps] geprüft: 0 behalten, 0 entfernt\n"
            "[apps] Namensherkunft: \n"
            "[apps] angeboten: 0 Apps\n"
            "[apps] Gegenprobe: keine unterdrückten Startpunkte\n"
            "[apps] Gesamt: 0 Apps\n");
}

TEST_F(AppScan, ASourceThatBreaksDownCountsNothingAndTheOthersRun) {
  exe(R"(C:\Tools\tool.exe)");
  app_path("tool.exe", R"(C:\Tools\tool.exe)");
  auto table = sources();
  // Replaces the registry source, index 2, with one that throws.
  table[2].scan = []() -> std::vector<AppEvidence> { throw std::runtime_error("kaputt"); };
  const auto result = run_app_scan_report(table, lookup(), report_);
  // Only the lines before the path index are compared. The failure line comes before that source's
  // count line, which shows 0, and App Paths still counts its entry.
  EXPECT_EQ(report().substr(0, report().find("[apps] Pfadindex")),
            "[apps] AppsFolder: 0 Belege\n"
            "[apps] Verknüpfungen: 0 Belege\n"
            "[apps] Quelle Registry ist ausgefallen: Any { .. }\n"
            "[apps] Registry: 0 Belege\n"
            "[apps] MSIX-Repository nicht lesbar — Quelle übersprungen\n"
            "[apps] MSIX: 0 Belege\n"
            "[apps] App Paths: 1 Belege\n"
            "[apps] 1 Belege aus 5 Quellen\n");
  EXPECT_EQ(result.apps.size(), 0u);  // App Paths alone makes an auxiliary program, not an application
}

TEST_F(AppScan, AnAppsFolderThatCannotBeReadIsSkippedWhole) {
  // Item B fails to give a display name, so the whole AppsFolder source is skipped, item A
  // included.
  ASSERT_TRUE(platform::write_apps_folder_stand_in(
      {.items = {{.parsing_name = "A", .display_name = "A"},
                 {.parsing_name = "B", .display_name_error = "Element nicht gefunden. (0x80070490)"}}}));
  // The standard table is used unchanged here, so the AppsFolder scan reads the written data
  // rather than apps_folder_.
  const auto table = standard_evidence_sources(*registry_, lookup_, report_);
  run_app_scan_report(table, lookup(), report_);
  EXPECT_TRUE(
      report().starts_with("[apps] AppsFolder nicht lesbar: Element nicht gefunden. (0x80070490) — Quelle "
                           "übersprungen\n"
                           "[apps] AppsFolder: 0 Belege\n"))
      << report();
}

TEST_F(AppScan, RemovesMissingAndProtectedProgramsAndKeepsUnreadablePackages) {
  namespace fs = std::filesystem;
  // A launcher whose program is a link to nothing: resolved, but no file is there.
  exe(R"(C:\Apps\Chat\Update.exe)");
  // Chat.exe is a link to a file that does not exist, so the launcher's program resolves to a path
  // with no file behind it.
  fs::create_symlink(root_.drive_c() + "/Apps/Chat/gone", root_.drive_c() + "/Apps/Chat/Chat.exe");
  AppEvidence chat = shortcut(R"(C:\Apps\Chat\Update.exe)", "Chat");
  // With these arguments the launcher resolves to Chat.exe in its own folder, as the expected
  // report shows.
  chat.set_arguments("--processStart Chat.exe");
  shortcuts_.push_back(std::move(chat));
  exe(R"(C:\Windows\explorer.exe)");
  // A protected system program, found through App Paths.
  app_path("explorer.exe", R"(C:\Windows\explorer.exe)");
  // Its file is never written; the candidate is kept only because its path lies in the package
  // folder.
  AppEvidence package("Pkg!App", AppSource::AppsFolder);
  package.set_exe(R"(C:\Program Files\WindowsApps\Pkg_1.0_x64__abc\app.exe)");
  package.set_name("Package App");
  package.set_app_id("Pkg!App");
  apps_folder_.push_back(std::move(package));

  const auto result = scan();
  const std::string text = report();
  // Missing comes before protected, each count padded to the reason column; the name shown is the
  // lowercased exe.
  EXPECT_NE(text.find("[apps] geprüft: 1 behalten, 2 entfernt\n"
                      "[apps]    Datei existiert nicht    1\n"
                      "[apps]       chat.exe — C:\\Apps\\Chat\\Chat.exe\n"
                      "[apps]    SYSTEM_APPS              1\n"
                      "[apps]       explorer.exe — C:\\Windows\\explorer.exe\n"
                      "[apps] Namensherkunft: appsfolder=1\n"),
            std::string::npos)
      << text;
  // The kept package app is listed with its shell:AppsFolder address instead of its file path.
  EXPECT_EQ(result.apps,
            (std::vector<DetectedApp>{{"app.exe", "Package App", R"(shell:AppsFolder\Pkg!App)"}}));
}

TEST_F(AppScan, CrossChecksStartPointsAndRaisesAlarmsForEvidenceWithoutExecutable) {
  environment_["USERPROFILE"] = R"(C:\Users\x)";
  exe(R"(C:\Users\x\Downloads\setup.exe)");
  exe(R"(C:\Tools\cli.exe)", PeFile::console());
  // Setup ends up as a start point in wartung-oder-installer, which raises a warning. The console
  // program cli ends up in nicht-durchsetzbar, which is listed but not warned about.
  shortcuts_.push_back(shortcut(R"(C:\Users\x\Downloads\setup.exe)", "Setup"));
  shortcuts_.push_back(shortcut(R"(C:\Tools\cli.exe)", "Cli"));
  // C:\Docs exists as a folder, so the Folder entry below raises no alarm.
  ASSERT_TRUE(platform::create_directories(R"(C:\Docs)"));
  // Batch100 to Batch124 give 25 batch-file targets, each one an alarm. With Nameless that makes
  // 26 alarms, more than the 20 lines that are printed.
  for (int i = 0; i < 25; ++i) {
    uninstall("Batch" + std::to_string(100 + i),
              {{"DisplayIcon", R"(C:\Tools\run)" + std::to_string(100 + i) + ".bat"}});
  }
  uninstall("Nameless", {{"DisplayIcon", R"(C:\Tools\x.cmd)"}});
  // None of these raise an alarm: README.TXT matches .txt after lowercasing, Shell starts with ::,
  // and Web starts with http.
  uninstall("Readme", {{"DisplayIcon", R"(C:\Docs\README.TXT)"}, {"DisplayName", "Readme"}});
  uninstall("Folder", {{"DisplayIcon", R"(C:\Docs)"}});
  uninstall("Shell", {{"DisplayIcon", "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"}});
  uninstall("Web", {{"DisplayIcon", "https://example.invalid/app"}});

  const auto result = scan();
  EXPECT_EQ(result.unoffered_start_points,
            (std::vector<std::string>{"setup.exe (Setup) → wartung-oder-installer",
                                      "cli.exe (Cli) → nicht-durchsetzbar"}));
  EXPECT_EQ(result.start_point_warnings,
            std::vector<std::string>{"setup.exe (Setup) → wartung-oder-installer"});
  // In key order Batch100 comes first and Nameless last; evidence without a name is shown as (ohne
  // Namen).
  ASSERT_EQ(result.alarms.size(), 26u);
  EXPECT_EQ(
      result.alarms[0],
      R"((ohne Namen) [registry HKLM64\Batch100] Ziel ist keine Exe: C:\Tools\run100.bat (kein Ziel und kein auffindbares Verzeichnis))");
  EXPECT_EQ(
      result.alarms[25],
      R"((ohne Namen) [registry HKLM64\Nameless] Ziel ist keine Exe: C:\Tools\x.cmd (kein Ziel und kein auffindbares Verzeichnis))");

  const std::string text = report();
  const std::size_t start = text.find("[apps] angeboten:");
  ASSERT_NE(start, std::string::npos);
  // The warning names only setup, because cli is a console program.
  std::string expected =
      "[apps] angeboten: 0 Apps\n"
      "[apps] Gegenprobe: 2 Einträge mit Startpunkt werden nicht angeboten\n"
      "[apps]    setup.exe (Setup) → wartung-oder-installer\n"
      "[apps]    cli.exe (Cli) → nicht-durchsetzbar\n"
      "[apps] WARNUNG: 1 davon sind KEINE Konsolenprogramme — eine Regel liegt vermutlich falsch:\n"
      "[apps]    setup.exe (Setup) → wartung-oder-installer\n"
      "[apps] ALARM: 26 Belege müssten eine Exe haben:\n";
  // Only the first 20 alarms are printed, directly before the total line.
  for (int i = 0; i < 20; ++i) expected += "[apps]    " + result.alarms[static_cast<std::size_t>(i)] + "\n";
  expected += "[apps] Gesamt: 0 Apps\n";
  EXPECT_EQ(text.substr(start), expected);
}

TEST_F(AppScan, WritesTheCandidatesAsCsvBeforeFolding) {
  exe(R"(C:\Program Files\Zed\zed.exe)");
  exe(R"(C:\Program Files\Quote\quote.exe)");
  // The file holds only MZ, so no subsystem is read and its Subsystem field stays empty.
  ASSERT_TRUE(platform::write_file(R"(C:\Program Files\Quote\broken.exe)", "MZ"));
  // The ,0 after the icon path does not become part of the executable path in the CSV.
  uninstall("Zed", {{"DisplayName", "Zed"}, {"DisplayIcon", R"(C:\Program Files\Zed\zed.exe,0)"}});
  // The double quotes in this name come out doubled in the CSV.
  uninstall("Quote", {{"DisplayName", R"(Say "Hi")"},
                      {"InstallLocation", R"(C:\Program Files\Quote)"},
                      {"DisplayIcon", R"(C:\Program Files\Quote\quote.exe)"}});
  uninstall("QuoteUpdater", {{"InstallLocation", R"(C:\Program Files\Quote)"}});
  app_path("broken.exe", R"(C:\Program Files\Quote\broken.exe)");
  environment_[std::string(kScanCsvVariable)] = R"(C:\scan\apps.csv)";
  ASSERT_TRUE(platform::create_directories(R"(C:\scan)"));
  // The old content is longer than the new file, so any leftover would show if the file were not
  // truncated.
  ASSERT_TRUE(platform::write_file(R"(C:\scan\apps.csv)", std::string(5000, 'x')));  // truncated

  scan();
  EXPECT_NE(report().find("[apps] Kandidaten geschrieben: C:\\scan\\apps.csv\n[apps] Gesamt: 3 Apps\n"),
            std::string::npos)
      << report();
  // Rows follow path order: broken.exe and quote.exe in the Quote folder, then Zed. Kategorie
  // stays empty because the category is written in Typ.
  EXPECT_EQ(
      *platform::read_file(R"(C:\scan\apps.csv)"),
      R"csv("Typ","Name","Exe","Kategorie","Startpunkt","Deklariert","Subsystem","Quellen","Regeln","Pfad")csv"
      "\n"
      R"csv("anwendung","broken","broken.exe","","False","True","","registry+apppaths","B2-querverweis(<-apppaths)+B0-direkt","C:\Program Files\Quote\broken.exe")csv"
      "\n"
      R"csv("anwendung","Say ""Hi""","quote.exe","","False","True","2","registry","B0-direkt+B2-querverweis(<-registry)","C:\Program Files\Quote\quote.exe")csv"
      "\n"
      R"csv("anwendung","Zed","zed.exe","","False","True","2","registry","B0-direkt","C:\Program Files\Zed\zed.exe")csv"
      "\n");
  // The header row is 94 characters long: ten quoted names of 85 characters in all, plus nine
  // commas.
  EXPECT_EQ(platform::read_file(R"(C:\scan\apps.csv)")->find('\n'), 94u);
}

TEST_F(AppScan, ACsvThatCannotBeWrittenIsReportedAndTheScanGoesOn) {
  exe(R"(C:\Program Files\Zed\zed.exe)");
  uninstall("Zed", {{"DisplayName", "Zed"}, {"DisplayIcon", R"(C:\Program Files\Zed\zed.exe)"}});
  // The folder does not exist, so creating the file fails.
  environment_[std::string(kScanCsvVariable)] = R"(C:\missing\folder\apps.csv)";
  const auto result = scan();
  // The failure text comes from the platform write. The total line still follows, so folding still
  // ran.
  EXPECT_NE(report().find("[apps] CSV-Export fehlgeschlagen: No such file or directory (os error 2)\n"
                          "[apps] Gesamt: 1 Apps\n"),
            std::string::npos)
      << report();
  EXPECT_EQ(result.apps.size(), 1u);
}

// A computer with installed programs known only to the registry, and the report it gives, whole.
TEST_F(AppScan, ARegistryOnlyComputerGivesItsReportAndAppList) {
  environment_ = {{"WINDIR", R"(C:\Windows)"}, {"USERPROFILE", R"(C:\Users\x)"}};
  exe(R"(C:\Program Files\Mozilla Firefox\firefox.exe)");
  exe(R"(C:\Program Files\Mozilla Firefox\uninstall\helper.exe)");
  exe(R"(C:\Program Files\Notes\Notes.exe)");
  exe(R"(C:\Program Files\Notes\unins000.exe)");
  exe(R"(C:\Program Files\Notes\tools\convert.exe)", PeFile::console());
  exe(R"(C:\Program Files (x86)\Old Game\game.exe)");
  exe(R"(C:\Program Files (x86)\Old Game\launcher.exe)");
  exe(R"(C:\Program Files (x86)\Old Game\tools\patch.exe)", PeFile::console());
  exe(R"(C:\Windows\System32\mspaint.exe)");
  exe(R"(C:\Windows\explorer.exe)");
  exe(R"(C:\Users\x\AppData\Local\UserTool\usertool.exe)");
  exe(R"(C:\Users\x\AppData\Local\FirefoxPortable\firefox.exe)");
  exe(R"(C:\Users\x\Downloads\setup-helper.exe)");
  uninstall("Mozilla Firefox",
            {{"DisplayName", "Mozilla Firefox"},
             {"DisplayIcon", R"(C:\Program Files\Mozilla Firefox\firefox.exe,0)"},
             {"InstallLocation", R"(C:\Program Files\Mozilla Firefox)"},
             {"UninstallString", R"("C:\Program Files\Mozilla Firefox\uninstall\helper.exe")"}});
  uninstall("Notes_is1", {{"DisplayName", "Notes 2.1"},
                          {"DisplayIcon", R"(C:\Program Files\Notes\unins000.exe,0)"},
                          {"UninstallString", R"("C:\Program Files\Notes\unins000.exe" /SILENT)"}});
  // An icon file is the only target here; it resolves to nothing and gives the one alarm in the
  // report.
  uninstall("Readme", {{"DisplayName", "Read me"}, {"DisplayIcon", R"(C:\Program Files\Notes\readme.ico)"}});
  uninstall("Helper",
            {{"DisplayName", "Setup Helper"}, {"DisplayIcon", R"(C:\Users\x\Downloads\setup-helper.exe)"}});
  // An entry under WOW6432Node with only a name and an install location, and no executable.
  const std::string old_game =
      R"(HKLM\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\{11111111-2222-3333-4444-555555555555})";
  ASSERT_TRUE(registry_->set_value(old_game, "DisplayName", RegValue::sz("Old Game")));
  ASSERT_TRUE(
      registry_->set_value(old_game, "InstallLocation", RegValue::sz(R"(C:\Program Files (x86)\Old Game)")));
  // Together with the four machine entries and the WOW6432Node one, these two per-user entries
  // make the seven registry evidence items in the report.
  const std::string user_uninstall = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\)";
  ASSERT_TRUE(registry_->set_value(user_uninstall + "UserTool", "DisplayName", RegValue::sz("User Tool")));
  ASSERT_TRUE(registry_->set_value(user_uninstall + "UserTool", "DisplayIcon",
                                   RegValue::sz(R"(C:\Users\x\AppData\Local\UserTool\usertool.exe)")));
  // A second installation whose exe file name matches the one under Program Files.
  ASSERT_TRUE(registry_->set_value(user_uninstall + "FirefoxPortable", "DisplayName",
                                   RegValue::sz("Firefox Portable")));
  ASSERT_TRUE(registry_->set_value(user_uninstall + "FirefoxPortable", "DisplayIcon",
                                   RegValue::sz(R"(C:\Users\x\AppData\Local\FirefoxPortable\firefox.exe)")));
  // A quoted target; there are five App Paths entries in all, matching the count line.
  app_path("firefox.exe", R"("C:\Program Files\Mozilla Firefox\firefox.exe")");
  app_path("mspaint.exe", R"(%SystemRoot%\System32\mspaint.exe)");
  app_path("explorer.exe", R"(C:\Windows\explorer.exe)");
  app_path("Notes.exe", R"(C:\Program Files\Notes\Notes.exe)");
  app_path("convert.exe", R"(C:\Program Files\Notes\tools\convert.exe)");

  const auto result = scan();
  // The whole report is compared. explorer.exe is removed as protected, nine candidates are kept
  // and classified, and three are offered. The two offered candidates that share one exe name fold
  // into one, and the report lists the hidden one.
  EXPECT_EQ(
      report(),
      "[apps] AppsFolder: 0 Belege\n"
      "[apps] Verknüpfungen: 0 Belege\n"
      "[apps] Registry: 7 Belege\n"
      "[apps] MSIX-Repository nicht lesbar — Quelle übersprungen\n"
      "[apps] MSIX: 0 Belege\n"
      "[apps] App Paths: 5 Belege\n"
      "[apps] 12 Belege aus 5 Quellen\n"
      "[apps] Pfadindex: 8 existierende Exe-Vollpfade\n"
      "[apps] B0-direkt                  9 Zuordnungen\n"
      "[apps] B3-verzeichnisbaum         2 Zuordnungen\n"
      "[apps] unaufgelöst: 2 Belege (werden gemeldet, nicht verworfen)\n"
      "[apps] 11 Zuordnungen → 10 eindeutige Vollpfade\n"
      "[apps] geprüft: 9 behalten, 1 entfernt\n"
      "[apps]    SYSTEM_APPS              1\n"
      "[apps]       explorer.exe — C:\\Windows\\explorer.exe\n"
      "[apps] Namensherkunft: apppaths=2  dateiname=2  registry=5\n"
      "[apps] anwendung                    3\n"
      "[apps] fund-ohne-deklaration        2\n"
      "[apps] hilfsbinaerdatei             1\n"
      "[apps] nicht-durchsetzbar           1\n"
      "[apps] wartung-oder-installer       2\n"
      "[apps] angeboten: 3 Apps\n"
      "[apps] Gegenprobe: keine unterdrückten Startpunkte\n"
      "[apps] ALARM: 1 Belege müssten eine Exe haben:\n"
      "[apps]    Read me [registry HKLM64\\Readme] Ziel ist keine Exe: C:\\Program Files\\Notes\\readme.ico "
      "(kein Ziel und kein auffindbares Verzeichnis)\n"
      "[apps] 1 Sperr-Einheiten decken mehrere Installationen ab — hier ist die Sperre blind:\n"
      "[apps]    firefox.exe                  verdeckt: Firefox Portable\n"
      "[apps] Gesamt: 2 Apps\n");
  // Three candidates are offered but only two apps result, because the installation under AppData
  // with the shared exe name is folded away.
  EXPECT_EQ(result.apps,
            (std::vector<DetectedApp>{
                {"firefox.exe", "Mozilla Firefox", R"(C:\Program Files\Mozilla Firefox\firefox.exe)"},
                {"usertool.exe", "User Tool", R"(C:\Users\x\AppData\Local\UserTool\usertool.exe)"},
            }));
  EXPECT_EQ(result.offered, 3u);
  EXPECT_EQ(result.alarms.size(), 1u);
  EXPECT_TRUE(result.unoffered_start_points.empty());
}

}  // namespace
}  // namespace vantoro::apps
