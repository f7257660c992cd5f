/*
 * Checks both the decision and the launcher's system calls for each mutex outcome. Created and
 * Failed query and probe the service and spawn the watchdog. AlreadyExists leaves the scripted
 * system untouched.
 */
#include "desktop/shell/single_instance.h"

#include <gtest/gtest.h>

#include "desktop/commands/recording_app.h"
#include "desktop/launcher/scripted_launcher.h"
#include "testing/fake_clock.h"

namespace vantoro::desktop {
namespace {

using launcher::sc_ran;
using platform::MutexOutcome;

TEST(SingleInstance, OnlyTheFirstStartOrOneThatCannotTellLooksAfterTheService) {
  struct Case {
    MutexOutcome outcome;
    bool looks_after;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> launched{"sc query VantoroService", "probe", "spawn watchdog"};
  const Case cases[] = {
      {MutexOutcome::Created, true, launched},
      {MutexOutcome::Failed, true, launched},
      {MutexOutcome::AlreadyExists, false, {}},
  };
  for (const Case& c : cases) {
    launcher::ScriptedLauncherSystem system;
    // One scripted sc answer that reports the service running, and a pipe that opens at once, give
    // the launcher the expected sequence: query, probe, watchdog.
    system.sc_answers = {sc_ran(0, "STATE : 4 RUNNING")};
    system.pipe_opens = [](int) { return true; };
    testing::FakeClock clock;
    RecordingConsole console;
    launcher::ServiceLauncher launcher{system, clock, console};
    const std::atomic<bool> session_active{false};

    // The outcome's number labels the failing case.
    EXPECT_EQ(looks_after_service(c.outcome), c.looks_after) << static_cast<int>(c.outcome);
    look_after_service(c.outcome, launcher, session_active);
    EXPECT_EQ(system.calls(), c.calls) << static_cast<int>(c.outcome);
  }
}

}  // namespace
}  // namespace vantoro::desktop
