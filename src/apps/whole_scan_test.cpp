// The whole scan of a computer that has something for every source, against the checked-in report, app list
// and CSV. VANTORO_WRITE_GOLDEN=1 writes what this build finds over the golden files instead (then read the
// difference before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "apps/diagnostics.h"
#include "shared/json/json.h"
#include "testing/app_fixture.h"
#include "testing/file_text.h"
#include "testing/temp_root.h"

namespace vantoro::apps {
namespace {

std::string golden_path(std::string_view name) {
  return std::string(VANTORO_WHOLE_SCAN_GOLDEN) + "/" + std::string(name);
}

void expect_golden(std::string_view name, const std::string& actual) {
  if (const char* write = std::getenv("VANTORO_WRITE_GOLDEN");
      write != nullptr && std::string(write) == "1") {
    std::ofstream(golden_path(name), std::ios::binary) << actual;
    return;
  }
  std::ifstream file(golden_path(name), std::ios::binary);
  ASSERT_TRUE(file) << golden_path(name);
  std::ostringstream golden;
  golden << file.rdbuf();
  EXPECT_EQ(actual, golden.str()) << name;
}

TEST(WholeScan, ReportAppListAndCsvAreTheGoldenOnes) {
  vantoro::testing::TempRoot root;
  platform::Registry& registry = platform::system_registry();
  auto environment = vantoro::testing::build_app_fixture(registry);
  ASSERT_TRUE(environment.ok()) << environment.message();
  const EnvironmentLookup lookup = [&](std::string_view name) {
    return vantoro::testing::find_variable(*environment, name);
  };
  std::ostringstream report;
  const auto sources = standard_evidence_sources(registry, lookup, report);
  const AppScanReport result = run_app_scan_report(sources, lookup, report);

  expect_golden("report.txt", report.str());
  expect_golden("apps.json",
                json::to_string(records::IpcResponse{records::response::AppList{{result.apps}}}) + "\n");
  expect_golden("candidates.csv", vantoro::testing::read_or_empty(environment->at("VANTORO_APP_SCAN_CSV")));
}

}  // namespace
}  // namespace vantoro::apps
