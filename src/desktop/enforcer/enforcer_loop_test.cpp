// Turns of the enforcer: the three conversations with the service, the lesson and gate events, the quit item,
// and what it does to the foreground window and in its sweeps.
#include "desktop/enforcer/enforcer_loop.h"

#include "desktop/enforcer/enforcer_fixture.h"

namespace vantoro::desktop::enforcer {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds a lesson with a fixed student, session and end, so that only its profile varies; by
// default the profile is an object whose id is the integer 1.
records::LessonState lesson(json::Value profile = json::Value(json::Object{{"id", json::Value(1)}})) {
  records::LessonState state;
  state.student = "s1";
  state.lesson.session_id = "live-1";
  state.ends_at = "2026-09-01T10:00:00Z";
  state.profile = std::move(profile);
  return state;
}

// With nothing served the poll's answer is inactive, so the first turn sends exactly one heartbeat
// and then one poll, and brings no console line, no app call and a false session flag.
TEST_F(EnforcerTest, FirstTurnSendsOneHeartbeatAndOnePollAndAnInactiveReplyShowsNothing) {
  turn();
  EXPECT_THAT(service.sent, ElementsAre("Heartbeat", "GetEnforcementState"));
  EXPECT_THAT(console.lines(), IsEmpty());
  EXPECT_THAT(app.calls(), IsEmpty());
  EXPECT_FALSE(active.load());
}

// turns_to_next is the gap, in 500 ms turns, between the first and the second heartbeat: 20 turns
// are the 10 s period and 4 turns the 2 s retry. A reply of kind Error still counts as an answered
// exchange; only a failed pipe shortens the wait.
TEST_F(EnforcerTest, HeartbeatIsRepeatedAfterTwoSecondsWhenItFailedAndAfterTenOtherwise) {
  struct Case {
    const char* what;
    bool down;
    Result<Reply> answer;
    int turns_to_next;
  };
  const Case cases[] = {
      {"answered", false, Reply{response::Pong{}}, 20},
      {"refused with Error", false, Reply{response::Error{{"Nur die Vantoro-App darf das melden."}}}, 20},
      {"pipe failed", true, Reply{response::Pong{}}, 4},
  };
  for (const auto& c : cases) {
    service = ScriptedService{};
    service.down = c.down;
    service.answer = c.answer;
    Enforcer fresh = enforcer_on({windows});
    int turns_until_second = 0;
    // The first heartbeat falls on turn 1, so the second's turn minus one is the spacing: when
    // answered, the second comes on turn 21, giving 20. The cap of 30 turns ends a case that never
    // sends a second heartbeat.
    for (int i = 1; i <= 30 && service.count("Heartbeat") < 2; ++i) {
      clock.advance(milliseconds(500));
      fresh.turn();
      turns_until_second = i;
    }
    EXPECT_EQ(service.count("Heartbeat"), 2) << c.what;
    EXPECT_EQ(turns_until_second - 1, c.turns_to_next) << c.what;
  }
}

// The state from turn 1 keeps applying while polls fail, so window 7 is minimised and announced
// once. Polls on turns 5 to 41 in steps of 4 are ten failures, hence ten IPC error lines.
TEST_F(EnforcerTest, WhileTheServiceIsDownTheLastStateKeepsBeingEnforced) {
  serve(enforcing("blocklist", {"notepad.exe"}));
  turn();
  EXPECT_TRUE(active.load());
  service.down = true;
  open_window(7, "notepad.exe", "Editor");
  turns(40);  // turns 2 to 41, polls at 5, 9, ..., 41
  EXPECT_TRUE(active.load());
  EXPECT_EQ(lines_with("out: [ENFORCER] Minimiere: notepad.exe").size(), 1u);
  EXPECT_EQ(minimised(7), 1u);
  EXPECT_EQ(lines_with("out: [ENFORCER] IPC Fehler: Background-Service nicht erreichbar.").size(), 10u);
  // Heartbeats fall on turns 1 and 21; the one on turn 21 fails, so retries follow every four
  // turns, on 25, 29, 33, 37 and 41, which makes seven.
  EXPECT_EQ(service.count("Heartbeat"), 7);  // at 0 s and 10 s, then every 2 s while failing
  // Polls fall on turns 1, 5, 9, ...: the reminder comes with the first failed poll of every 20 turns (21,
  // 41).
  EXPECT_EQ(lines_with("out: [ENFORCER] IPC fehlgeschlagen, versuche erneut...").size(), 2u);
}

TEST_F(EnforcerTest, RetryLineWithTheFirstFailedPollAtOrAfterEveryTwentiethTurn) {
  // A reply of kind Error to the poll is treated as a failed poll and is logged each time as an
  // unexpected answer.
  service.state = Reply{response::Error{{"kaputt"}}};
  // Time moves only before turns 1, 10, 20, 30 and 40, so exactly those poll.
  for (int i = 1; i <= 40; ++i) {
    // Turn 1 polls because no poll came before it; each later poll needs 2 whole seconds since the
    // last one, which only the 2 s steps supply. Of the five failures, those on turns 20 and 40
    // carry the retry line.
    clock.advance(i == 1 ? milliseconds(500) : i % 10 == 0 ? seconds(2) : milliseconds(0));
    enforcer.turn();
  }
  EXPECT_EQ(
      lines_with("out: [ENFORCER] Unerwartete Antwort auf GetEnforcementState: Error(\"kaputt\")").size(),
      5u);
  EXPECT_EQ(lines_with("out: [ENFORCER] IPC fehlgeschlagen, versuche erneut...").size(), 2u);
  EXPECT_EQ(service.count("GetEnforcementState"), 5);
}

// The first active state with a lesson disables the quit item, relabels it, and then emits the
// lesson as JSON, in that order.
TEST_F(EnforcerTest, LessonRelabelsAndDisablesTheQuitItemAndIsAnnouncedUntilItEnds) {
  auto with_lesson = enforcing("blocklist", {});
  with_lesson.lesson = lesson();
  serve(with_lesson);
  turn();
  EXPECT_THAT(app.calls(), ElementsAre("quit disabled", "quit label Beenden (nach der Lektion)",
                                       "emit lesson-changed " + json::to_string(*with_lesson.lesson)));
  // Equal lessons announce nothing; a number of another kind is another lesson.
  turns(4);
  EXPECT_EQ(app_calls_with("emit lesson-changed").size(), 1u);
  // The same lesson with the id as the double 1.0: the JSON values differ in kind, so the next
  // poll emits a second change.
  with_lesson.lesson = lesson(json::Value(json::Object{{"id", json::Value(1.0)}}));
  serve(with_lesson);
  turns(4);
  EXPECT_EQ(app_calls_with("emit lesson-changed").size(), 2u);

  // Dropping the lesson while staying active undoes it: enabled, plain label, then a null lesson
  // event, as the last three calls.
  serve(enforcing("blocklist", {}));
  turns(4);
  const auto calls = app.calls();
  EXPECT_THAT(std::vector(calls.end() - 3, calls.end()),
              ElementsAre("quit enabled", "quit label Beenden", "emit lesson-changed null"));
}

// Turning active on and off without a lesson logs both state changes but never touches the quit
// item or emits an event.
TEST_F(EnforcerTest, ActiveAloneLeavesTheQuitItemAlone) {
  serve(enforcing("blocklist", {}));
  turn();
  serve(response::EnforcementState{});
  turns(4);
  EXPECT_THAT(lines_with("out: [ENFORCER] State changed"),
              ElementsAre("out: [ENFORCER] State changed: active=true",
                          "out: [ENFORCER] State changed: active=false"));
  EXPECT_THAT(app.calls(), IsEmpty());
  EXPECT_FALSE(active.load());
}

// The upper-case window name still meets the lower-case blocklist entry, and the log lines give
// the name in lower case.
TEST_F(EnforcerTest, BlockedForegroundIsMinimisedEveryTurnButAnnouncedOncePerTenSeconds) {
  serve(enforcing("blocklist", {"notepad.exe"}));
  open_window(7, "Notepad.EXE", "Unbenannt - Editor");
  turn();  // the sweep and the foreground check
  EXPECT_EQ(lines_with("out: [ENFORCER] Abgleich minimiert: notepad.exe").size(), 1u);
  EXPECT_EQ(app_calls_with("emit app-blocked").size(), 0u);  // the sweep announces nothing
  bring_to_front(7);
  turn();
  EXPECT_THAT(app_calls_with("emit app-blocked"), ElementsAre("emit app-blocked \"notepad.exe\""));
  // Exactly 10 s later is not enough; a moment more is.
  clock.advance(milliseconds(10'000));
  bring_to_front(7);
  enforcer.turn();
  EXPECT_EQ(app_calls_with("emit app-blocked").size(), 1u);
  clock.advance(milliseconds(1));
  bring_to_front(7);
  enforcer.turn();
  EXPECT_EQ(app_calls_with("emit app-blocked").size(), 2u);
  // Each of the three foreground checks minimises and logs whatever the cool-down says; with the
  // sweep, that makes four forced and four posted minimises.
  EXPECT_EQ(lines_with("out: [ENFORCER] Minimiere: notepad.exe").size(), 3u);
  const auto w = window(7);
  EXPECT_TRUE(w.iconic);
  EXPECT_EQ(w.force_minimised, 4u);
  EXPECT_EQ(w.minimise_posted, 4u);
}

// Each case gets an emptied window model, console and profile list and its own enforcer. A
// non-empty line must be the only console output and must come with exactly one minimise.
TEST_F(EnforcerTest, ForegroundTable) {
  struct Case {
    const char* what;
    std::string program;
    std::string title;
    bool web_blocking;
    std::vector<std::string> gated_browsers;  // browsers without the extension
    std::string line;                         // empty: nothing happens
  };
  // Protection by program name beats a private title and ignores case; the private-title rule
  // needs website blocking; a program that is both blocked and gated gets the plain blocked
  // message.
  const Case cases[] = {
      {"blocked", "notepad.exe", "Editor", false, {}, "[ENFORCER] Minimiere: notepad.exe"},
      {"allowed", "calc.exe", "Rechner", false, {}, ""},
      {"protected, private title", "explorer.exe", "InPrivate", true, {}, ""},
      {"protected in any case", "VANTORO.EXE", "Inkognito", true, {}, ""},
      {"private title with web blocking",
       "browser.exe",
       "Neuer Tab (Inkognito)",
       true,
       {},
       "[ENFORCER] Private-Browsing minimiert: Neuer Tab (Inkognito)"},
      {"private title without web blocking", "browser.exe", "Neuer Tab (Inkognito)", false, {}, ""},
      {"gated browser",
       "chrome.exe",
       "Google",
       true,
       {"chrome.exe"},
       "[ENFORCER] Minimiere (Extension fehlt): chrome.exe"},
      {"blocked browser is no gated one",
       "notepad.exe",
       "x",
       true,
       {"notepad.exe"},
       "[ENFORCER] Minimiere: notepad.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(platform::write_window_model({}));
    console.clear();
    profiles.clear();
    for (const auto& b : c.gated_browsers) browser(b, false);
    Enforcer fresh = enforcer_on({windows, named_programs()});
    serve(enforcing("blocklist", {"notepad.exe"}, c.web_blocking));
    clock.advance(milliseconds(500));
    fresh.turn();  // activates and sweeps an empty desktop
    open_window(9, c.program, c.title);
    console.clear();
    clock.advance(milliseconds(500));
    fresh.turn();
    if (c.line.empty()) {
      EXPECT_THAT(console.lines(), IsEmpty());
      EXPECT_EQ(minimised(9), 0u);
    } else {
      EXPECT_THAT(console.lines(), ElementsAre("out: " + c.line));
      EXPECT_EQ(minimised(9), 1u);
    }
  }
}

// Frame 20 belongs to pid 50, the frame host. Child 21 shares that pid and is passed over, while
// child 22 of pid 51 supplies the name that is matched against the blocklist.
TEST_F(EnforcerTest, StoreAppIsJudgedByTheProgramInsideItsFrame) {
  serve(enforcing("blocklist", {"notepad.exe"}));
  turn();
  names[50] = "APPLICATIONFRAMEHOST.EXE";
  names[51] = "notepad.exe";
  ASSERT_TRUE(platform::change_window_model([](platform::WindowModel& model) {
    model.windows.push_back({.handle = 20, .pid = 50, .title = "Editor", .children = {21, 22}});
    model.windows.push_back({.handle = 21, .pid = 50, .root = 20});  // the frame's own
    model.windows.push_back({.handle = 22, .pid = 51, .root = 20});
    model.foreground = 20;
    return Status{};
  }));
  turn();
  EXPECT_THAT(lines_with("out: [ENFORCER] Minimiere"), ElementsAre("out: [ENFORCER] Minimiere: notepad.exe"));
  EXPECT_EQ(minimised(20), 1u);
  // Without a child of another program the frame host's own, protected name stands.
  ASSERT_TRUE(platform::change_window_model([](platform::WindowModel& model) {
    model.find(20)->children = {21};
    // The frame was minimised before; restoring it and putting it in front again lets the next
    // turn judge it afresh.
    model.find(20)->iconic = false;
    model.foreground = 20;
    return Status{};
  }));
  console.clear();
  turn();
  EXPECT_THAT(console.lines(), IsEmpty());
}

// Of the two browsers found, only the one whose profile lacks the extension is gated. On the first
// turn the set is logged in debug form, stored in the gate, announced with a null payload and
// reported.
TEST_F(EnforcerTest, GateSetIsPublishedAnnouncedAndReportedAndEndsOnceWithTheSession) {
  browser("chrome.exe", false);
  browser("firefox.exe", true);
  serve(enforcing("blocklist", {}, true));
  turn();
  EXPECT_THAT(lines_with("out: [ENFORCER] Ohne Extension gesperrt"),
              ElementsAre("out: [ENFORCER] Ohne Extension gesperrt: {\"chrome.exe\"}"));
  EXPECT_EQ(gate.gate_set(), std::set<std::string>{"chrome.exe"});
  EXPECT_THAT(app_calls_with("emit ext-gate-changed"), ElementsAre("emit ext-gate-changed null"));
  EXPECT_THAT(service.gate_reports, ElementsAre(std::vector<std::string>{"chrome.exe"}));
  // Unchanged: reported again at the first poll 10 s or more after the last report.
  turns(16);  // 8 s
  EXPECT_EQ(service.gate_reports.size(), 1u);
  // The poll on turn 21, 10 s after the first report, sends the unchanged set again.
  turns(4);  // the poll at 10 s
  EXPECT_EQ(service.gate_reports.size(), 2u);
  // The session ends: one line with empty braces, one event, one empty report, then silence.
  serve(response::EnforcementState{});
  turns(4);
  EXPECT_EQ(lines_with("out: [ENFORCER] Ohne Extension gesperrt").back(),
            "out: [ENFORCER] Ohne Extension gesperrt: {}");
  EXPECT_EQ(app_calls_with("emit ext-gate-changed").size(), 2u);
  EXPECT_EQ(service.gate_reports.back(), std::vector<std::string>{});
  const auto reports = service.gate_reports.size();
  // Sixty inactive turns bring no further report, because the empty set was delivered once.
  turns(60);
  EXPECT_EQ(service.gate_reports.size(), reports);
  EXPECT_TRUE(gate.gate_set().empty());
}

// An allowlist that names msedge.exe still gates it while its profile lacks the extension; the
// first report fails because the exchange returns an error.
TEST_F(EnforcerTest, FailedGateReportIsRepeatedAtTheNextPoll) {
  browser("msedge.exe", false);
  serve(enforcing("allowlist", {"msedge.exe"}, true));
  service.answer = make_error("pipe kaputt");
  turn();
  EXPECT_EQ(service.count("SetExtGatedBrowsers"), 1);
  service.answer = Reply{response::Success{{"OK"}}};
  // The next poll, four turns on, resends because the last report failed; once it is delivered,
  // the following poll within 10 s sends nothing.
  turns(4);
  EXPECT_EQ(service.count("SetExtGatedBrowsers"), 2);
  turns(4);
  EXPECT_EQ(service.count("SetExtGatedBrowsers"), 2);
}

// Blocking the browser as a program keeps it out of the gate set, so in front it gets the plain
// blocked line and an app-blocked event.
TEST_F(EnforcerTest, BrowserBlockedAsAProgramIsNeverGated) {
  browser("chrome.exe", false);
  serve(enforcing("blocklist", {"chrome.exe"}, true));
  open_window(3, "chrome.exe", "Google");
  turn();
  EXPECT_TRUE(gate.gate_set().empty());
  bring_to_front(3);
  turn();
  EXPECT_THAT(lines_with("out: [ENFORCER] Minimiere"), ElementsAre("out: [ENFORCER] Minimiere: chrome.exe"));
  EXPECT_THAT(app_calls_with("emit app-blocked"), ElementsAre("emit app-blocked \"chrome.exe\""));
}

TEST_F(EnforcerTest, RunningReleaseSparesTheBrowserUntilEnforcementEnds) {
  browser("chrome.exe", false);
  serve(enforcing("blocklist", {}, true));
  turn();
  // The release spares the browser's window at once, before the next poll updates the gate set.
  ASSERT_TRUE(gate.release_browser("chrome.exe"));
  open_window(3, "chrome.exe", "Google");
  turn();
  EXPECT_EQ(minimised(3), 0u);
  EXPECT_THAT(lines_with("out: [ENFORCER] Minimiere"), IsEmpty());
  turns(3);  // the next poll takes it out of the gate set
  EXPECT_TRUE(gate.gate_set().empty());
  EXPECT_EQ(std::count(profile_reads.begin(), profile_reads.end(), "chrome.exe"), 1);  // released: not read
  serve(response::EnforcementState{});
  turns(4);
  EXPECT_FALSE(gate.is_browser_released("chrome.exe"));
}

// The sweep after the state change minimises all three windows and logs them in this order: gated
// browser, blocked program, private title. It shows the app once.
TEST_F(EnforcerTest, SweepAfterAChangeMinimisesGatedBrowsersAndRaisesTheApp) {
  browser("brave.exe", false);
  open_window(4, "brave.exe", "Brave", false);
  open_window(5, "notepad.exe", "Editor", false);
  open_window(6, "browser.exe", "InPrivate – Suche", false);
  serve(enforcing("blocklist", {"notepad.exe"}, true));
  turn();
  EXPECT_THAT(lines_with("out: [ENFORCER] Abgleich"),
              ElementsAre("out: [ENFORCER] Abgleich minimiert (Extension fehlt): brave.exe",
                          "out: [ENFORCER] Abgleich minimiert: notepad.exe",
                          "out: [ENFORCER] Abgleich minimiert Private-Browsing: InPrivate – Suche"));
  EXPECT_THAT(app_calls_with("show"), ElementsAre("show"));
  // The sweep started the cool-down: the gated browser in front now does not raise the app again.
  bring_to_front(4);
  turn();
  EXPECT_EQ(app_calls_with("show").size(), 1u);
  // No change of the state: no further sweep.
  turns(8);
  EXPECT_EQ(lines_with("out: [ENFORCER] Abgleich").size(), 3u);
}

}  // namespace
}  // namespace vantoro::desktop::enforcer
