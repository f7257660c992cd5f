#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "shared/rules/block_policy.h"

namespace {

// The enforcer judges every visible window twice a second; this is the cost of one judgement.
void BM_ShouldBlockProcess(benchmark::State& state) {
  const std::vector<std::string> apps = {"chrome.exe", "firefox.exe", "discord.exe", "steam.exe",
                                         "spotify.exe"};
  const std::vector<std::string> exes = {"explorer.exe", "winword.exe", "discord.exe", "notepad.exe",
                                         "searchhost.exe"};
  for (auto _ : state) {
    for (const auto& exe : exes) {
      benchmark::DoNotOptimize(vantoro::rules::should_block_process("blocklist", apps, exe));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(exes.size()));
}
BENCHMARK(BM_ShouldBlockProcess);

}  // namespace
