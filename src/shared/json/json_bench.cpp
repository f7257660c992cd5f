// Reading and writing speed of the pipe's requests and replies: the small lines every poll sends, the
// largest request, and the skip path for unknown values.
//
// bench/json-reference measures serde_json on the same inputs: with VANTORO_JSON_BENCH_INPUTS set to a
// folder, this program writes every input there (<case>.json) before it measures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "shared/json/json.h"
#include "shared/records/ipc_command.h"
#include "shared/records/ipc_response.h"

namespace {

using namespace vantoro;
namespace cmd = records::command;
namespace reply = records::response;

constexpr int kAppNames = 30000;       // about 1 MB of request
constexpr int kUnknownEntries = 9000;  // about 1 MB of unknown member
constexpr int kNestingDepth = 262144;  // 2 x 256 KiB of brackets

records::IpcCommand blocklist(std::vector<std::string> apps) {
  cmd::StartBlocklistMode start;
  start.blocked_apps = std::move(apps);
  start.timer_seconds = 1500;
  start.lock_type = "timer";
  return start;
}

std::vector<std::string> five_apps() {
  return {"chrome.exe", "discord.exe", "steam.exe", "spotify.exe", "whatsapp.exe"};
}

records::IpcCommand large_blocklist() {
  std::vector<std::string> apps;
  apps.reserve(kAppNames);
  for (int i = 0; i < kAppNames; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "some-application-name-%05d.exe", i);
    apps.emplace_back(name);
  }
  return blocklist(std::move(apps));
}

// A request whose payload carries a large member the reader does not know: objects with every kind of
// value, escapes and non-ASCII text included.
std::string unknown_member_request() {
  std::string line = R"({"GetPlan":{"student":"s","unknown":[)";
  for (int i = 0; i < kUnknownEntries; ++i) {
    if (i > 0) line += ',';
    char entry[160];
    std::snprintf(entry, sizeof entry,
                  R"({"id":%d,"title":"Fenster \"Mathe\" %d – Prüfung\n","tags":["a","bc"],)"
                  R"("score":-1.25e3,"done":true,"note":null})",
                  i, i);
    line += entry;
  }
  line += R"(],"refresh":true}})";
  return line;
}

std::vector<std::pair<std::string, records::IpcResponse>> small_replies() {
  reply::Success success;
  success.value = "Blocklist aktiviert";
  reply::WebRules rules{true, "blocklist", {"youtube.com", "instagram.com", "tiktok.com"}};
  reply::SessionStatus status{true, 1234, false};
  reply::EnforcementState enforcement{true, "blocklist", five_apps(), true, 1234, std::nullopt};
  reply::Health health{"ok", {{"chrome.exe", "ok"}, {"msedge.exe", "ok"}, {"firefox.exe", "missing"}}};
  return {
      {"Pong", reply::Pong{}},           {"Success", success}, {"WebRules", rules}, {"SessionStatus", status},
      {"EnforcementState", enforcement}, {"Health", health},
  };
}

// --- reading ---

void read_command(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    auto command = json::from_text<records::IpcCommand>(line);
    if (!command.ok()) state.SkipWithError(command.message().c_str());
    benchmark::DoNotOptimize(command);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(line.size()));
}

void BM_ReadPing(benchmark::State& state) { read_command(state, "\"Ping\""); }
BENCHMARK(BM_ReadPing);

void BM_ReadBlocklist5(benchmark::State& state) {
  read_command(state, json::to_string(blocklist(five_apps())));
}
BENCHMARK(BM_ReadBlocklist5);

void BM_ReadBlocklist1MB(benchmark::State& state) { read_command(state, json::to_string(large_blocklist())); }
BENCHMARK(BM_ReadBlocklist1MB);

void BM_SkipUnknownMember1MB(benchmark::State& state) { read_command(state, unknown_member_request()); }
BENCHMARK(BM_SkipUnknownMember1MB);

// No reference figure: serde_json refuses more than 128 levels even in values it skips.
void BM_SkipDeeplyNestedUnknownValue(benchmark::State& state) {
  read_command(state, R"({"GetPlan":{"student":"s","unknown":)" + std::string(kNestingDepth, '[') +
                          std::string(kNestingDepth, ']') + R"(,"refresh":true}})");
}
BENCHMARK(BM_SkipDeeplyNestedUnknownValue);

void BM_ParseBlocklist1MBAsValue(benchmark::State& state) {
  const std::string line = json::to_string(large_blocklist());
  for (auto _ : state) {
    auto value = json::parse(line);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_ParseBlocklist1MBAsValue);

// --- writing ---

void BM_WriteReply(benchmark::State& state, const records::IpcResponse& response) {
  for (auto _ : state) {
    std::string line = json::to_string(response);
    benchmark::DoNotOptimize(line);
  }
}

const bool kRepliesRegistered = [] {
  for (auto& [name, response] : small_replies()) {
    benchmark::RegisterBenchmark(("BM_Write" + name).c_str(), BM_WriteReply, response);
  }
  return true;
}();

void BM_WriteBlocklist1MB(benchmark::State& state) {
  const records::IpcCommand command = large_blocklist();
  std::size_t size = 0;
  for (auto _ : state) {
    std::string line = json::to_string(command);
    size = line.size();
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteBlocklist1MB);

// The same into a buffer that is reused, as a connection that keeps its output buffer would: the
// writer alone, without the page faults of a fresh megabyte.
void BM_WriteBlocklist1MBReusedBuffer(benchmark::State& state) {
  const records::IpcCommand command = large_blocklist();
  std::string line;
  for (auto _ : state) {
    line.clear();
    json::append(line, command);
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_WriteBlocklist1MBReusedBuffer);

// --- the inputs, for the reference program ---

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

const bool kInputsWritten = [] {
  const char* dir = std::getenv("VANTORO_JSON_BENCH_INPUTS");
  if (dir == nullptr || *dir == '\0') return false;
  const std::string base = std::string(dir) + "/";
  write_file(base + "ReadPing.json", "\"Ping\"");
  write_file(base + "ReadBlocklist5.json", json::to_string(blocklist(five_apps())));
  write_file(base + "ReadBlocklist1MB.json", json::to_string(large_blocklist()));
  write_file(base + "SkipUnknownMember1MB.json", unknown_member_request());
  for (const auto& [name, response] : small_replies()) {
    write_file(base + "Write" + name + ".json", json::to_string(response));
  }
  return true;
}();

}  // namespace
