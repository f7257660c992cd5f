/*
 * Runs every case of one table through a single assign_name_origin call. It checks each name and
 * origin, checks that the names list is left as it was, and checks the one count line over the
 * whole table. A second test shows the line for no candidates.
 */
#include "apps/name_origin.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantoro::apps {
namespace {

using Names = std::vector<std::pair<AppSource, std::string>>;

AppCandidate candidate(std::string exe, Names names) {
  AppCandidate c;
  c.exe = std::move(exe);
  c.names = std::move(names);
  return c;
}

TEST(NameOrigin, PrefersTheSourcesInOrderAndPassesOverResourceReferences) {
  struct Case {
    std::string exe;
    Names names;
    std::string name;
    std::string origin;
  };
  // Tally of the origins: shortcuts for cases 1 and 3, appsfolder for 2 and 5, registry for 4 and
  // 7, apppaths for 6, and dateiname for the last four, which gives the counts expected below.
  const Case cases[] = {
      {"foo.exe", {{AppSource::Registry, "Foo Setup"}, {AppSource::Shortcuts, "Foo"}}, "Foo", "shortcuts"},
      {"foo.exe",
       {{AppSource::Registry, "Foo Setup"},
        {AppSource::Shortcuts, "Foo"},
        {AppSource::AppsFolder, "Foo App"}},
       "Foo App",
       "appsfolder"},
      {"foo.exe", {{AppSource::Shortcuts, "First"}, {AppSource::Shortcuts, "Second"}}, "First", "shortcuts"},
      {"foo.exe",
       {{AppSource::AppsFolder, "ms-resource:AppName"}, {AppSource::Registry, "Foo"}},
       "Foo",
       "registry"},
      {"foo.exe",
       {{AppSource::AppsFolder, "MS-RESOURCE:AppName"}, {AppSource::Registry, "Foo"}},
       "MS-RESOURCE:AppName",
       "appsfolder"},
      {"foo.exe",
       {{AppSource::Registry, "@%SystemRoot%\\x.dll,-1"}, {AppSource::AppPaths, "foo"}},
       "foo",
       "apppaths"},
      {"foo.exe", {{AppSource::Msix, "   "}, {AppSource::Registry, "  Foo Pro  "}}, "Foo Pro", "registry"},
      {"tool.exe", {}, "tool", "dateiname"},
      {"setup.exe.exe", {{AppSource::Registry, "@res"}}, "setup", "dateiname"},
      {"readme", {}, "readme", "dateiname"},
      {"", {}, "", "dateiname"},
  };
  std::vector<AppCandidate> candidates;
  for (const auto& c : cases) candidates.push_back(candidate(c.exe, c.names));
  std::ostringstream report;
  assign_name_origin(candidates, report);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(candidates[i].name, cases[i].name) << i;
    EXPECT_EQ(candidates[i].name_origin, cases[i].origin) << i;
    EXPECT_EQ(candidates[i].names, cases[i].names) << i;  // left as it was
  }
  EXPECT_EQ(report.str(),
            "[apps] Namensherkunft: apppaths=1  appsfolder=2  dateiname=4  registry=2  shortcuts=2\n");
}

// The "[apps] " prefix and the newline are added around the line even when no origin is counted.
TEST(NameOrigin, WithoutCandidatesTheLineEndsAfterTheColon) {
  std::vector<AppCandidate> none;
  std::ostringstream report;
  assign_name_origin(none, report);
  EXPECT_EQ(report.str(), "[apps] Namensherkunft: \n");
}

}  // namespace
}  // namespace vantoro::apps
