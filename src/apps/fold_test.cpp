/*
 * Checks fold_candidates through two helpers. One builds candidates left at their default
 * category, which these tests expect to be offered; the other captures the report as a string. The
 * cases cover the choice of representative, icons, the order of the result, case-insensitive
 * sorting, long keys and inputs with nothing offered.
 */
#include "apps/fold.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantoro::apps {
namespace {

using records::DetectedApp;

AppCandidate offered(std::string path, std::string exe, std::string name, std::vector<AppSource> sources,
                     std::vector<std::string> app_ids = {}) {
  AppCandidate c;
  c.path = std::move(path);
  c.exe = std::move(exe);
  c.name = std::move(name);
  c.sources = std::move(sources);
  c.app_ids = std::move(app_ids);
  return c;
}

// Each call replaces REPORT with the text of that fold alone.
std::vector<DetectedApp> fold(const std::vector<AppCandidate>& candidates, std::string& report) {
  std::ostringstream out;
  auto apps = fold_candidates(candidates, out);
  report = out.str();
  return apps;
}

// app.exe: two sources beat one, so "App" represents and "App Portable" is covered. launcher.exe:
// every member has one source, so the last, "Game Two" in C:\Two\again, represents, and only Game
// One and Game Three are listed.
TEST(Fold, OneUnitPerExeRepresentedByTheMemberWithTheMostSources) {
  std::vector<AppCandidate> candidates = {
      offered(R"(C:\A\app.exe)", "app.exe", "App", {AppSource::Shortcuts, AppSource::Registry}),
      offered(R"(D:\B\App.exe)", "app.exe", "App Portable", {AppSource::Registry}),
      // Equally many sources: the later represents.
      offered(R"(C:\One\launcher.exe)", "launcher.exe", "Game One", {AppSource::Shortcuts}),
      offered(R"(C:\Two\launcher.exe)", "launcher.exe", "Game Two", {AppSource::Shortcuts}),
      offered(R"(C:\Three\launcher.exe)", "launcher.exe", "Game Three", {AppSource::Registry}),
      offered(R"(C:\Two\again\launcher.exe)", "launcher.exe", "Game Two", {AppSource::Registry}),
      // More sources win wherever they stand.
      offered(R"(C:\Big\tool.exe)", "tool.exe", "Tool", {AppSource::AppsFolder, AppSource::Registry},
              {"X!App", "Y!App"}),
      offered(R"(C:\Small\tool.exe)", "tool.exe", "Tool", {AppSource::Registry}),
      // Same names: no report line, however many installations.
      offered(R"(C:\S1\same.exe)", "same.exe", "Same", {AppSource::Registry}),
      offered(R"(C:\S2\same.exe)", "same.exe", "Same", {AppSource::Registry}),
  };
  AppCandidate hidden_helper = offered(R"(C:\H\app.exe)", "app.exe", "Helper", {AppSource::AppPaths});
  // AuxiliaryExecutable keeps it out of every unit, so "Helper" appears neither among the apps nor
  // in the report despite sharing app.exe.
  hidden_helper.category = AppCategory::AuxiliaryExecutable;  // never a member
  candidates.push_back(hidden_helper);

  std::string report;
  const auto apps = fold(candidates, report);
  // The lower-cased names app, game two, same and tool give this order. same.exe is represented by
  // its later member; tool.exe by the member with two sources, using its first app id.
  EXPECT_EQ(apps, (std::vector<DetectedApp>{
                      {"app.exe", "App", R"(C:\A\app.exe)"},
                      {"launcher.exe", "Game Two", R"(C:\Two\again\launcher.exe)"},
                      {"same.exe", "Same", R"(C:\S2\same.exe)"},
                      {"tool.exe", "Tool", R"(shell:AppsFolder\X!App)"},
                  }));
  // Only app.exe and launcher.exe carry other names. They are listed by exe, each key padded to 28
  // columns.
  EXPECT_EQ(report,
            "[apps] 2 Sperr-Einheiten decken mehrere Installationen ab — hier ist die Sperre blind:\n"
            "[apps]    app.exe                      verdeckt: App Portable\n"
            "[apps]    launcher.exe                 verdeckt: Game One, Game Three\n");
}

TEST(Fold, SortsByNameWithoutRegardToCaseAndReportsLongKeysWhole) {
  const std::string long_exe = "a-very-long-executable-name.exe";  // 31 characters
  const auto apps_and_report = [&] {
    std::string report;
    // No candidate has sources, so each tie goes to the later member: "Other" represents the long
    // exe and "Ärger" is covered.
    auto apps = fold({offered(R"(C:\z\zoom.exe)", "zoom.exe", "Zoom", {}),
                      offered(R"(C:\a\apple.exe)", "apple.exe", "apple", {}),
                      offered(R"(C:\b\banana.exe)", "banana.exe", "Banana", {}),
                      offered(R"(C:\x\)" + long_exe, long_exe, "Ärger", {}),
                      offered(R"(C:\y\)" + long_exe, long_exe, "Other", {})},
                     report);
    return std::pair(apps, report);
  }();
  std::vector<std::string> names;
  for (const auto& app : apps_and_report.first) names.push_back(app.name);
  // Lower-casing gives apple, banana, other, zoom. "Ärger" is absent because it does not represent
  // its unit.
  EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana", "Other", "Zoom"}));
  // The 31-character key exceeds the 28-column width and is followed by a single space.
  EXPECT_EQ(apps_and_report.second,
            "[apps] 1 Sperr-Einheiten decken mehrere Installationen ab — hier ist die Sperre blind:\n"
            "[apps]    " +
                long_exe + " verdeckt: Ärger\n");
}

TEST(Fold, NothingOfferedGivesNothingAndNoLine) {
  AppCandidate console = offered(R"(C:\c\cli.exe)", "cli.exe", "Cli", {AppSource::Registry});
  console.category = AppCategory::NotEnforceable;
  std::string report;
  // NotEnforceable is not the Application category, so no unit is formed.
  EXPECT_TRUE(fold({console}, report).empty());
  EXPECT_TRUE(fold({}, report).empty());
  // Because fold overwrites REPORT, this compares the text of the empty-input call.
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace vantoro::apps
