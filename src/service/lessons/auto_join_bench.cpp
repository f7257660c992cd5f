#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "service/lessons/auto_join.h"
#include "service/lessons/device_state.h"
#include "service/lessons/scenario.h"
#include "shared/time/text.h"

namespace {

using namespace vantoro;
using namespace vantoro::service;
using std::chrono::minutes;

const time::Instant kMonday{std::chrono::sys_days{std::chrono::year{2025} / 3 / 3}};

// A school week: eight 45-minute lessons a day in four classes, from 07:30 on.
std::vector<LessonOccurrence> school_week(int days) {
  std::vector<LessonOccurrence> week;
  for (int day = 0; day < days; ++day) {
    for (int slot = 0; slot < 8; ++slot) {
      const time::Instant start = kMonday + std::chrono::days{day} + minutes{7 * 60 + 30 + slot * 50};
      const std::string rule = "r-" + std::to_string(slot);
      week.push_back(LessonOccurrence{"c-" + std::to_string(slot % 4),
                                      records::ScheduledLesson{rule, time::format_time_text(start)},
                                      json::Value(), start, start + minutes{45}});
    }
  }
  return week;
}

// The timer thread's tick every 500 ms while a joined lesson runs: only its own time is looked at.
void BM_TickDuringLesson(benchmark::State& state) {
  const std::vector<LessonOccurrence> day = school_week(1);
  const std::string account = "anna";
  const time::Instant joined = kMonday + minutes{7 * 60 + 31};
  LedgerState ledger{{}, {}, counting_random()};
  auto_join_tick(ledger, account, day, joined);
  time::Instant t = joined;
  for (auto _ : state) {
    // Stays within the first lesson, which ends at 08:15.
    t += std::chrono::milliseconds{500};
    if (t >= joined + minutes{40}) t = joined;
    benchmark::DoNotOptimize(auto_join_tick(ledger, account, day, t));
  }
  if (!ledger.saved.current) state.SkipWithError("the lesson is no longer current");
}
BENCHMARK(BM_TickDuringLesson);

// The first tick after a device slept through a whole school week: every lesson joined from its start and
// ended at its end, 40 lessons, 160 facts.
void BM_FirstTickAfterSleepingThroughAWeek(benchmark::State& state) {
  const std::vector<LessonOccurrence> week = school_week(5);
  for (auto _ : state) {
    state.PauseTiming();
    LedgerState ledger{{}, {}, counting_random()};
    auto_join_tick(ledger, std::string("anna"), week, kMonday);
    apply_device_state_event(ledger, DeviceEvent::Suspend, kMonday + minutes{1});
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        auto_join_tick(ledger, std::string("anna"), week, kMonday + std::chrono::days{6}));
  }
}
BENCHMARK(BM_FirstTickAfterSleepingThroughAWeek);

}  // namespace
