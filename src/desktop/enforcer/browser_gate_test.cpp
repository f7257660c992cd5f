// Releases of gated browsers: granted, renewed, run out and ended, on a clock the test moves; and the command
// the page calls.
#include "desktop/enforcer/browser_gate.h"

#include <gtest/gtest.h>

#include "desktop/commands/browser_commands.h"
#include "desktop/commands/recording_app.h"
#include "desktop/commands/test_pipes.h"
#include "desktop/commands/test_services.h"
#include "testing/fake_clock.h"

namespace vantoro::desktop::enforcer {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Reads the fake wall clock in Unix milliseconds the same way release_browser does, so expected
// ends can be compared exactly.
std::uint64_t unix_ms(testing::FakeClock& clock) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<milliseconds>(clock.wall_now().time_since_epoch()).count());
}

TEST(BrowserGate, ReleaseRunsNinetySecondsAndCanBeRenewedOnceNoLongerGated) {
  testing::FakeClock clock;
  BrowserGate gate(clock);
  gate.replace_gate_set({"chrome.exe"});
  const auto first = gate.release_browser("chrome.exe");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, unix_ms(clock) + 90'000);
  EXPECT_TRUE(gate.is_browser_released("chrome.exe"));
  EXPECT_EQ(gate.lookup_browser_release("chrome.exe"), *first);

  // The next poll took it out of the gate set; the running release can still be renewed.
  gate.replace_gate_set({});
  clock.advance(seconds(30));
  const auto renewed = gate.release_browser("chrome.exe");
  ASSERT_TRUE(renewed);
  // Renewing 30 s later starts a fresh 90 s on both clocks, so the end moves by 30 000 ms and the
  // tick deadline becomes 120 s after the start.
  EXPECT_EQ(*renewed, *first + 30'000);

  clock.advance(seconds(89));
  EXPECT_TRUE(gate.is_browser_released("chrome.exe"));
  // At 119 s the 120 s deadline is not yet reached; one more second meets it, and running() counts
  // a reached deadline as ended.
  clock.advance(seconds(1));
  EXPECT_FALSE(gate.is_browser_released("chrome.exe"));
  EXPECT_EQ(gate.lookup_browser_release("chrome.exe"), std::nullopt);
  // Run out and no longer gated: refused.
  EXPECT_EQ(gate.release_browser("chrome.exe").error().message, "chrome.exe ist nicht gesperrt");
}

TEST(BrowserGate, BrowserNeitherGatedNorReleasedIsRefusedAndNothingChanges) {
  testing::FakeClock clock;
  BrowserGate gate(clock);
  gate.replace_gate_set({"chrome.exe"});
  EXPECT_EQ(gate.release_browser("firefox.exe").error().message, "firefox.exe ist nicht gesperrt");
  EXPECT_FALSE(gate.is_browser_released("firefox.exe"));
  // The gate set compares exact bytes; lower-casing is left to the caller.
  EXPECT_EQ(gate.release_browser("Chrome.exe").error().message,
            "Chrome.exe ist nicht gesperrt");  // exact bytes
}

TEST(BrowserGate, EndingAllReleasesStopsARunningOne) {
  testing::FakeClock clock;
  BrowserGate gate(clock);
  gate.replace_gate_set({"msedge.exe"});
  ASSERT_TRUE(gate.release_browser("msedge.exe"));
  gate.end_all_releases();
  EXPECT_FALSE(gate.is_browser_released("msedge.exe"));
}

TEST(BrowserGate, WallClockBeforeTheEpochCountsAsTheEpoch) {
  testing::FakeClock clock(std::chrono::system_clock::time_point{} - std::chrono::hours(24));
  BrowserGate gate(clock);
  gate.replace_gate_set({"brave.exe"});
  // A wall clock a day before 1970 is clamped to 0, so the end is just the 90 000 ms period.
  EXPECT_EQ(gate.release_browser("brave.exe").value(), 90'000u);
  clock.set_wall(std::chrono::system_clock::time_point{} + std::chrono::hours(1));
  EXPECT_TRUE(gate.is_browser_released("brave.exe"));  // the release runs on the tick count
}

TEST(ReleaseBrowserForSetup, TrimsAndLowerCasesTheNameAndAnswersTheEndInUnixMilliseconds) {
  testing::FakeClock clock;
  RecordingConsole console;
  RecordingApp app;
  commands::NoPipe pipe;  // the command never talks to the service
  commands::TestServices services{clock, console};
  commands::CommandContext context{{pipe, clock}, app, console, services.local};
  // The command uses the process-wide gate on the real clock, so this test sets its state here and
  // empties both tables at its end for the tests after it.
  browser_gate().replace_gate_set({"chrome.exe"});
  const auto before = static_cast<std::uint64_t>(
      std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  // The command strips the surrounding white space and upper case before the lookup, so this
  // matches the gated chrome.exe.
  auto result = commands::release_browser_for_setup({" Chrome.EXE\t"}, context);
  ASSERT_TRUE(result);
  // The command answers the end as decimal text.
  const std::uint64_t until = std::stoull(*result);
  // The end comes from the real wall clock, read by the command after before was taken; the 5 s
  // upper margin allows for that gap.
  EXPECT_GE(until, before + 90'000);
  EXPECT_LE(until, before + 95'000);
  EXPECT_TRUE(browser_gate().is_browser_released("chrome.exe"));
  EXPECT_EQ(commands::release_browser_for_setup({"firefox.exe"}, context).error().message,
            "firefox.exe ist nicht gesperrt");
  browser_gate().replace_gate_set({});
  browser_gate().end_all_releases();
}

}  // namespace
}  // namespace vantoro::desktop::enforcer
