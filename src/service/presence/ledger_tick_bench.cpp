#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/registry.h"
#include "platform/session.h"
#include "service/presence/ledger.h"
#include "service/presence/ledger_tick.h"
#include "testing/fake_clock.h"
#include "testing/plan_builder.h"
#include "testing/temp_root.h"

namespace {

using namespace vantoro;
using namespace vantoro::service;

constexpr std::string_view kAccount = "0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11";
constexpr std::string_view kSid = "S-1-5-21-0-0-0-1000";

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string hh_mm(int minutes) { return two_digits(minutes / 60) + ":" + two_digits(minutes % 60); }

// Forty weekly lessons, eight a weekday, in classes of three time zones.
records::StudentSnapshot school_plan() {
  testing::PlanBuilder plan;
  plan.teacher_profile("p");
  const char* zones[] = {"Europe/Zurich", "America/New_York", "Asia/Tokyo"};
  for (int c = 0; c < 3; ++c) plan.school_class("class-" + std::to_string(c));
  for (int day = 1; day <= 5; ++day) {
    for (int slot = 0; slot < 8; ++slot) {
      const int c = (day * 8 + slot) % 3;
      const int minutes = 7 * 60 + 30 + slot * 50;
      plan.rule("r-" + std::to_string(day) + "-" + std::to_string(slot), "class-" + std::to_string(c), "p",
                static_cast<std::uint32_t>(day), hh_mm(minutes), hh_mm(minutes + 45), zones[c]);
    }
  }
  return plan.snapshot();
}

// The timer thread's tick twice a second for a console account whose lesson runs and is joined: it records
// nothing, writes nothing and appends nothing.
void BM_TickThatRecordsNothing(benchmark::State& state) {
  testing::TempRoot root;
  // Tuesday 2025-03-11 08:30 UTC: 09:30 in Zurich, in a lesson of its class.
  testing::FakeClock clock(std::chrono::sys_days{std::chrono::year{2025} / 3 / 11} + std::chrono::hours(8) +
                           std::chrono::minutes(30));
  auto registry = platform::memory_registry();
  Ledger ledger("7", AccountsState(clock, *registry), load_clock_reference("7", clock));
  ledger_open_logbook(ledger, kAccount);
  ledger_store_plan(ledger, kAccount, school_plan());
  ledger_bind_account(ledger, kSid, kAccount, true);
  (void)platform::write_console_stand_in(platform::ConsoleStandIn{1, std::string(kSid), false, {}});
  ledger_tick(ledger);
  if (!ledger_flag(ledger)) state.SkipWithError("no lesson was joined");
  for (auto _ : state) {
    clock.advance(std::chrono::milliseconds(500));
    ledger_tick(ledger);
  }
}
BENCHMARK(BM_TickThatRecordsNothing)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
