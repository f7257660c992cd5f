// What a logbook costs: one appended fact line with and without its flush to disk, opening a logbook of
// 100,000 lines, and checking its chain.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "service/presence/clock.h"
#include "service/presence/logbook.h"
#include "shared/crypto/sha256.h"
#include "shared/text/hex.h"
#include "testing/logbook_chain.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

constexpr std::string_view kAccount = "0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11";
constexpr std::size_t kBigLogbookLines = 100'000;

// A closed participation of a planned lesson: with the line's head about 300 bytes.
records::Fact participation(std::uint64_t n) {
  records::Fact fact;
  fact.id = "5f2d8c1e-7a4b-4e9f-9c3d-" + std::to_string(100'000'000'000 + n);
  fact.lesson = records::ScheduledLesson{"8c0b6e2a-3d5f-4a71-b9e4-2f6d1c8a7e53", "2026-09-07T06:00:00.000Z"};
  fact.kind = records::FactKind::Participation;
  fact.reason = "auto";
  fact.from = "2026-09-07T06:00:00.000Z";
  fact.to = "2026-09-07T06:45:00.000Z";
  fact.end_reason = "lesson_ended";
  return fact;
}

std::string logbook_path() { return std::string(kLogbookDir) + "\\" + std::string(kAccount) + ".jsonl"; }

// A sound logbook of COUNT fact lines.
std::string big_logbook(std::size_t count) {
  std::string text;
  std::string prev;
  for (std::uint64_t seq = 1; seq <= count; ++seq) {
    const std::string line =
        records::write_logbook_line(records::LogbookLineHead{seq, prev, {}, "1234", seq}, participation(seq));
    prev = text::hex_encode(crypto::sha256(line));
    text += line;
    text += '\n';
  }
  return text;
}

// The work a line needs beside the disk: BootId, the digest of the line before, the line's text.
void BM_LineWithoutFlush(benchmark::State& state) {
  vantoro::testing::TempRoot root;
  platform::Registry& registry = platform::system_registry();
  platform::Clock& clock = platform::system_clock();
  std::string previous = records::write_logbook_line({}, participation(0));
  std::uint64_t seq = 1;
  for (auto _ : state) {
    records::LogbookLineHead head;
    head.seq = ++seq;
    head.prev = text::hex_encode(crypto::sha256(previous));
    head.at = std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.wall_now());
    head.boot = read_boot_id(registry);
    head.mono = tick_count_ms(clock);
    previous = records::write_logbook_line(head, participation(seq));
    benchmark::DoNotOptimize(previous);
  }
  state.counters["line_bytes"] = static_cast<double>(previous.size());
}
BENCHMARK(BM_LineWithoutFlush)->Unit(benchmark::kMicrosecond);

// append_logbook as the ledger calls it: the line above, written and flushed to disk.
void BM_AppendFactLine(benchmark::State& state) {
  vantoro::testing::TempRoot root;
  AccountsState accounts(platform::system_clock(), platform::system_registry());
  open_logbook(accounts, kAccount);
  std::uint64_t n = 0;
  for (auto _ : state) append_logbook(accounts, kAccount, participation(++n));
  state.counters["lines"] = static_cast<double>(accounts.logbooks.at(std::string(kAccount)).lines.size());
}
BENCHMARK(BM_AppendFactLine)->Unit(benchmark::kMicrosecond);

void BM_OpenLogbookOf100000Lines(benchmark::State& state) {
  vantoro::testing::TempRoot root;
  (void)platform::create_directories(kLogbookDir);
  const std::string text = big_logbook(kBigLogbookLines);
  (void)platform::write_file(logbook_path(), text);
  for (auto _ : state) {
    AccountsState accounts(platform::system_clock(), platform::system_registry());
    open_logbook(accounts, kAccount);
    if (accounts.logbooks.at(std::string(kAccount)).lines.size() <= kBigLogbookLines) {
      state.SkipWithError("the logbook did not open whole");
    }
  }
  state.counters["file_mb"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_OpenLogbookOf100000Lines)->Unit(benchmark::kMillisecond);

// The yardstick for the open: the same file's bytes read whole into memory that is not filled first, and
// nothing else.
void BM_BareReadOf100000Lines(benchmark::State& state) {
  vantoro::testing::TempRoot root;
  (void)platform::create_directories(kLogbookDir);
  const std::string text = big_logbook(kBigLogbookLines);
  (void)platform::write_file(logbook_path(), text);
  const std::string host = platform::host_path(logbook_path()).value();
  for (auto _ : state) {
    std::ifstream file(host, std::ios::binary);
    const auto buffer = std::make_unique_for_overwrite<char[]>(text.size());
    file.read(buffer.get(), static_cast<std::streamsize>(text.size()));
    if (file.gcount() != static_cast<std::streamsize>(text.size())) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.get());
  }
  state.counters["file_mb"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_BareReadOf100000Lines)->Unit(benchmark::kMillisecond);

void BM_ChainBreakOf100000Lines(benchmark::State& state) {
  const std::string text = big_logbook(kBigLogbookLines);
  for (auto _ : state) {
    auto broken = vantoro::testing::logbook_chain_break(text);
    if (broken) state.SkipWithError("the chain breaks");
    benchmark::DoNotOptimize(broken);
  }
  state.counters["file_mb"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ChainBreakOf100000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantoro::service
