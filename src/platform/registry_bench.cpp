// Reading many values of a large hive, as the installed-app discovery does with the Uninstall keys.
#include <benchmark/benchmark.h>

#include "platform/registry.h"
#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

// With 500 apps and two values each, one benchmark iteration makes 1000 get_value calls after one
// subkeys call.
constexpr int kApps = 500;
constexpr std::string_view kUninstall = R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\)";

// All setup runs before the timed loop, so writing the 500 Uninstall keys is not measured, only
// the enumeration and the reads; set_value results are ignored on purpose here.
void BM_ReadUninstallKeys(benchmark::State& state) {
  testing::TempRoot root;
  Registry& reg = system_registry();
  for (int i = 0; i < kApps; ++i) {
    const std::string key = std::string(kUninstall) + "App" + std::to_string(i);
    (void)reg.set_value(key, "DisplayName", RegValue::sz("Application " + std::to_string(i)));
    (void)reg.set_value(key, "DisplayIcon", RegValue::sz(R"(C:\Program Files\App\app.exe,0)"));
  }
  for (auto _ : state) {
    auto names = reg.subkeys(std::string(kUninstall));
    for (const auto& name : *names) {
      benchmark::DoNotOptimize(reg.get_value(std::string(kUninstall) + name, "DisplayName"));
      benchmark::DoNotOptimize(reg.get_value(std::string(kUninstall) + name, "DisplayIcon"));
    }
  }
  // Counts one item per value read: two per app in every iteration, matching the two get_value
  // calls in the loop.
  state.SetItemsProcessed(state.iterations() * kApps * 2);
}
BENCHMARK(BM_ReadUninstallKeys)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantoro::platform
