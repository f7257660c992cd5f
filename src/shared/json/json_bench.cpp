// Reading and writing speed of the pipe's largest request and of the skip path for unknown values.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "shared/json/json.h"
#include "shared/records/ipc_command.h"

namespace {

using namespace vantoro;

constexpr int kAppNames = 30000;
constexpr int kNestingDepth = 262144;  // 2 x 256 KiB of brackets

records::IpcCommand blocklist_request() {
  records::command::StartBlocklistMode start;
  start.timer_seconds = 1500;
  start.lock_type = "timer";
  start.blocked_apps.reserve(kAppNames);
  for (int i = 0; i < kAppNames; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "some-application-name-%05d.exe", i);
    start.blocked_apps.emplace_back(name);
  }
  return start;
}

void BM_ReadBlocklistRequest(benchmark::State& state) {
  const std::string line = records::write_ipc_command(blocklist_request());
  for (auto _ : state) {
    auto command = records::read_ipc_command(line);
    benchmark::DoNotOptimize(command);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(line.size()));
  state.counters["bytes"] = static_cast<double>(line.size());
}
BENCHMARK(BM_ReadBlocklistRequest);

void BM_WriteBlocklistRequest(benchmark::State& state) {
  const records::IpcCommand command = blocklist_request();
  std::size_t size = 0;
  for (auto _ : state) {
    std::string line = records::write_ipc_command(command);
    size = line.size();
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteBlocklistRequest);

// The same into a buffer that is reused, as a connection that keeps its output buffer would: the
// writer alone, without the page faults of a fresh megabyte.
void BM_WriteBlocklistRequestReusedBuffer(benchmark::State& state) {
  const records::IpcCommand command = blocklist_request();
  std::string line;
  for (auto _ : state) {
    line.clear();
    json::append(line, command);
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_WriteBlocklistRequestReusedBuffer);

void BM_SkipDeeplyNestedUnknownValue(benchmark::State& state) {
  const std::string line = R"({"GetPlan":{"student":"s","unknown":)" + std::string(kNestingDepth, '[') +
                           std::string(kNestingDepth, ']') + R"(,"refresh":true}})";
  for (auto _ : state) {
    auto command = records::read_ipc_command(line);
    if (!command.ok()) state.SkipWithError(command.message().c_str());
    benchmark::DoNotOptimize(command);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_SkipDeeplyNestedUnknownValue);

void BM_ParseBlocklistRequestAsValue(benchmark::State& state) {
  const std::string line = records::write_ipc_command(blocklist_request());
  for (auto _ : state) {
    auto value = json::parse(line);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_ParseBlocklistRequestAsValue);

}  // namespace
