// What serving the embedded front end costs: decompressing a file, and a request answered from the cache.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "desktop/assets/asset_cache.h"
#include "desktop/assets/serve_asset.h"
#include "desktop/context/app_context.h"
#include "desktop/context/embedded.h"

namespace vantoro::desktop {
namespace {

// Picks the first entry served as "text/javascript". The find result is dereferenced unchecked, so
// the embedded front end is expected to hold such an entry.
const AssetEntry& script_bundle() {
  const auto entries = embedded_frontend().entries;
  return *std::find_if(entries.begin(), entries.end(),
                       [](const AssetEntry& entry) { return entry.content_type == "text/javascript"; });
}

void BM_ServeScriptBundle(benchmark::State& state) {
  const AssetEntry& bundle = script_bundle();
  for (auto _ : state) {
    auto served = serve_asset(embedded_frontend(), bundle.path);
    benchmark::DoNotOptimize(served);
  }
  // Throughput is counted in decompressed bytes. The two counters also report the stored size, so
  // the plain-to-stored ratio shows beside the timing.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bundle.plain_size));
  state.counters["plain_bytes"] = static_cast<double>(bundle.plain_size);
  state.counters["stored_bytes"] = static_cast<double>(bundle.compressed.size());
}
BENCHMARK(BM_ServeScriptBundle)->Unit(benchmark::kMillisecond);

void BM_ServeScriptBundleCached(benchmark::State& state) {
  AssetCache cache(embedded_frontend());
  const AssetEntry& bundle = script_bundle();
  // The cache is constructed outside the timed loop, so only repeated cache.serve calls on one
  // path are measured.
  for (auto _ : state) benchmark::DoNotOptimize(cache.serve(bundle.path));
}
BENCHMARK(BM_ServeScriptBundleCached)->Unit(benchmark::kMicrosecond);

void BM_ServePageOnAnyRoute(benchmark::State& state) {
  for (auto _ : state) {
    // The path is a deep route rather than an asset path, so this times how serve_asset answers a
    // route that names no file.
    auto served = serve_asset(embedded_frontend(), "/profiles/edit/42");
    benchmark::DoNotOptimize(served);
  }
}
BENCHMARK(BM_ServePageOnAnyRoute)->Unit(benchmark::kMicrosecond);

void BM_FindAsset(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(find_asset(embedded_frontend(), "/vantoro.svg"));
}
BENCHMARK(BM_FindAsset);

void BM_BuildAppContext(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration builds a whole context and discards it, so its full construction cost is
    // measured.
    AppContext context = build_app_context();
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_BuildAppContext);

}  // namespace
}  // namespace vantoro::desktop
