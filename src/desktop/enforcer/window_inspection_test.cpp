// Window judgements on the window model: private titles, the sweep's skip rules, and minimising through the
// top-level window.
#include "desktop/enforcer/window_inspection.h"

#include "desktop/enforcer/enforcer_fixture.h"

namespace vantoro::desktop::enforcer {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests the window judgements on the window model. It checks which titles count as private and
// that is_frame_host matches only the whole name, in any ASCII case. It also checks which windows
// sweep_windows passes over, that a released browser escapes the gate until releases end, and that
// minimising reaches a dialog's root window.
TEST(PrivateWindowTitle, KeywordsInAnyCaseAnywhere) {
  // The last three titles do not match because "private" alone is not a keyword; "PRIVÉE" matches
  // only if text::to_lower folds the accented capital.
  const std::pair<std::string_view, bool> cases[] = {
      {"Neuer Tab - Google Chrome (Inkognito)", true},
      {"InPrivate - Microsoft Edge", true},
      {"Nouvel onglet - Navigation PRIVÉE", true},
      {"Mozilla Firefox Private Browsing", true},
      {"Privater Modus – Brave", true},
      {"Nuova scheda - Navigazione anonima", true},
      {"Pestaña de incógnito", true},
      {"private", false},
      {"My private notes - Editor", false},
      {"", false},
  };
  for (const auto& [title, expected] : cases) EXPECT_EQ(is_private_window_title(title), expected) << title;
}

TEST(FrameHost, RecognisedInAnyAsciiCaseAndOnlyWhole) {
  EXPECT_TRUE(is_frame_host("applicationframehost.exe"));
  EXPECT_TRUE(is_frame_host("APPLICATIONFRAMEHOST.EXE"));
  EXPECT_FALSE(is_frame_host("applicationframehost.exe "));
  // A name that merely ends like the frame host fails on length.
  EXPECT_FALSE(is_frame_host("frameHost.exe"));
}

class SweepTest : public EnforcerTest {
 protected:
  // Uses the fixture's named_programs() as the namer, so each test chooses process names by
  // filling names.
  Desktop desktop() { return {windows, named_programs()}; }
};

TEST_F(SweepTest, SkipsInvisibleMinimisedOwnedUntitledCloakedAndNamelessWindows) {
  // Only pid 1 gets a name, so window 6 (pid 77) is skipped for having none.
  names[1] = "notepad.exe";
  ASSERT_TRUE(platform::write_window_model({.windows = {
                                                {.handle = 1, .pid = 1, .title = "hidden", .visible = false},
                                                {.handle = 2, .pid = 1, .title = "minimised", .iconic = true},
                                                {.handle = 3, .pid = 1, .title = "dialog", .owner = 9},
                                                {.handle = 4, .pid = 1, .title = ""},
                                                {.handle = 5, .pid = 1, .title = "cloaked", .cloaked = true},
                                                {.handle = 6, .pid = 77, .title = "no process name"},
                                                {.handle = 7, .pid = 1, .title = "shown"},
                                            }}));
  // Every pid 1 window would be blocked, so any that is not minimised must have been skipped by
  // the sweep's filter.
  EnforcerSnapshot snapshot{.mode = "blocklist", .app_list = {"notepad.exe"}, .active = true};
  auto d = desktop();
  // A blocked program's window is minimised but not returned; the result lists only gated
  // minimisations.
  EXPECT_THAT(sweep_windows(d, snapshot, gate, console), IsEmpty());
  EXPECT_THAT(console.lines(), ElementsAre("out: [ENFORCER] Abgleich minimiert: notepad.exe"));
  for (platform::WindowHandle h = 1; h <= 6; ++h) EXPECT_EQ(minimised(h), 0u) << h;
  EXPECT_EQ(minimised(7), 1u);
}

TEST_F(SweepTest, PrivateTitleOnlyWhileWebBlockingAndWhateverTheProgram) {
  names[1] = "explorer.exe";
  ASSERT_TRUE(
      platform::write_window_model({.windows = {{.handle = 1, .pid = 1, .title = "Private Browsing"}}}));
  auto d = desktop();
  // Without web_blocking, the private title alone is ignored, and explorer.exe is not on the empty
  // block list.
  EnforcerSnapshot snapshot{.mode = "blocklist", .active = true};
  (void)sweep_windows(d, snapshot, gate, console);
  EXPECT_EQ(minimised(1), 0u);
  snapshot.web_blocking = true;
  (void)sweep_windows(d, snapshot, gate, console);
  EXPECT_EQ(minimised(1), 1u);  // no protected-name check in the sweep
  EXPECT_THAT(console.lines(),
              ElementsAre("out: [ENFORCER] Abgleich minimiert Private-Browsing: Private Browsing"));
}

TEST_F(SweepTest, ReleasedBrowserIsSpared) {
  names[1] = "chrome.exe";
  ASSERT_TRUE(platform::write_window_model({.windows = {{.handle = 1, .pid = 1, .title = "Google"}}}));
  // The browser must be in the gate's set and released; sweep_windows itself reads the snapshot's
  // gated set.
  gate.replace_gate_set({"chrome.exe"});
  ASSERT_TRUE(gate.release_browser("chrome.exe"));
  auto d = desktop();
  EnforcerSnapshot snapshot{.mode = "blocklist", .gated = {"chrome.exe"}, .active = true};
  EXPECT_THAT(sweep_windows(d, snapshot, gate, console), IsEmpty());
  gate.end_all_releases();
  // Once releases end, the same window is minimised and returned by name.
  EXPECT_THAT(sweep_windows(d, snapshot, gate, console), ElementsAre("chrome.exe"));
}

TEST_F(SweepTest, DialogIsMinimisedThroughItsTopLevelWindow) {
  ASSERT_TRUE(
      platform::write_window_model({.windows = {{.handle = 1, .pid = 1, .title = "Editor", .children = {2}},
                                                {.handle = 2, .pid = 1, .title = "Speichern", .root = 1}}}));
  minimise_window(windows, 2);
  // Both ways of minimising reach window 1, the root of dialog 2, and the dialog itself stays
  // restored.
  EXPECT_EQ(window(1).force_minimised, 1u);
  EXPECT_EQ(window(1).minimise_posted, 1u);
  EXPECT_TRUE(window(1).iconic);
  EXPECT_FALSE(window(2).iconic);
  // A window that has gone is left alone, and so is the model.
  minimise_window(windows, 99);
  EXPECT_EQ(platform::read_window_model()->windows.size(), 2u);
}

}  // namespace
}  // namespace vantoro::desktop::enforcer
