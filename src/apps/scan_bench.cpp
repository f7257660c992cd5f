// A whole scan of the whole-scan fixture scaled to 500 installed programs, spread over all five sources:
// Uninstall and App Paths keys, shortcuts, packages with their manifests and AppsFolder items.
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

#include "apps/diagnostics.h"
#include "platform/registry.h"
#include "testing/app_fixture.h"
#include "testing/temp_root.h"

namespace vantoro::apps {
namespace {

constexpr std::size_t kInstalledApps = 500;

// Swallows the report.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_ScanInstalledApps(benchmark::State& state) {
  vantoro::testing::TempRoot root;
  platform::Registry& registry = platform::system_registry();
  auto fixture = vantoro::testing::build_app_fixture(registry, {.installed_apps = kInstalledApps});
  if (!fixture) {
    state.SkipWithError(fixture.message().c_str());
    return;
  }
  // The service scans for GetInstalledApps without writing the CSV.
  fixture->erase("VANTORO_APP_SCAN_CSV");
  const EnvironmentLookup environment = [&](std::string_view name) {
    return vantoro::testing::find_variable(*fixture, name);
  };
  NullBuffer buffer;
  std::ostream report(&buffer);
  const auto sources = standard_evidence_sources(registry, environment, report);
  std::size_t apps = 0;
  for (auto _ : state) {
    apps = run_app_scan_report(sources, environment, report).apps.size();
    benchmark::DoNotOptimize(apps);
  }
  state.counters["apps"] = static_cast<double>(apps);
}
BENCHMARK(BM_ScanInstalledApps)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantoro::apps
