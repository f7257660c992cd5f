/*
 * Table test of on_app_exit. It uses an in-memory registry, scripted sc answers, a fake clock and
 * a recording console, and for each case checks which sc commands ran and which [AUTOSTART] error
 * lines were printed.
 */
#include "desktop/shell/exit_hook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/commands/recording_app.h"
#include "desktop/core/registry_string.h"
#include "desktop/launcher/scripted_launcher.h"
#include "testing/fake_clock.h"

namespace vantoro::desktop {
namespace {

using launcher::sc_ran;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ExitHook, StopsTheServiceOnlyWithoutAutostartAndWithoutASession) {
  struct Case {
    const char* name;
    bool autostart;
    bool session_active;
    std::vector<launcher::ScriptedLauncherSystem::ScAnswer> sc;
    std::vector<std::string> calls;
    std::vector<std::string> lines;
  };
  // When a stop fails, a query follows, and the error carries sc's output ("FEHLER"). When sc
  // itself cannot be run, no query follows and the launcher's failure text is passed on.
  const Case cases[] = {
      {"autostart on", true, false, {}, {}, {}},
      {"autostart on, session active", true, true, {}, {}, {}},
      {"session active", false, true, {}, {}, {}},
      {"neither: stopped", false, false, {sc_ran(0)}, {"sc stop VantoroService"}, {}},
      {"stop refused, service still running",
       false,
       false,
       {sc_ran(1062, "FEHLER"), sc_ran(0, "STATE : 4 RUNNING")},
       {"sc stop VantoroService", "sc query VantoroService"},
       {"err: [AUTOSTART] Dienst beim Beenden nicht gestoppt: Dienst konnte nicht gestoppt werden: FEHLER"}},
      {"sc.exe missing",
       false,
       false,
       {make_error("nicht gefunden")},
       {"sc stop VantoroService"},
       {"err: [AUTOSTART] Dienst beim Beenden nicht gestoppt: sc stop fehlgeschlagen: nicht gefunden"}},
  };
  for (const Case& c : cases) {
    auto registry = platform::memory_registry();
    if (c.autostart) {
      // Writing the Run value is what turns autostart on for these cases.
      ASSERT_TRUE(registry->set_value(kRunKey, kRunValueName, platform::RegValue::sz("")).ok());
    }
    launcher::ScriptedLauncherSystem system;
    // The answers are listed in the order in which the case expects its sc calls.
    system.sc_answers.assign(c.sc.begin(), c.sc.end());
    testing::FakeClock clock;
    RecordingConsole console;
    launcher::ServiceLauncher launcher{system, clock, console};
    const std::atomic<bool> session_active{c.session_active};

    on_app_exit({*registry, session_active, launcher, console});

    EXPECT_EQ(system.calls(), c.calls) << c.name;
    std::vector<std::string> errors;
    for (const auto& line : console.lines())
      if (line.starts_with("err: [AUTOSTART]")) errors.push_back(line);
    EXPECT_EQ(errors, c.lines) << c.name;
  }
}

}  // namespace
}  // namespace vantoro::desktop
