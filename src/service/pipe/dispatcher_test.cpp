/*
 * Tests the request handler against a real state folder in a temporary root, calling
 * handle_command directly with in-memory session, telemetry and ledger state and comparing each
 * reply's JSON text and the log lines it produced. A fixture builds that state fresh per test and
 * offers helpers to send a command as a given peer and to set up a running lesson. One table holds
 * a row for every request variant in wire order and drives the check that every app-only request
 * is refused to other peers. Further tests cover frozen-session locks, lesson gating, autostart,
 * failed saves, telemetry addresses, account ids, lesson state and concurrent requests.
 */
#include "service/pipe/dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/files.h"
#include "service/runtime/settings.h"
#include "service/runtime/state_dir.h"
#include "shared/text/base64.h"
#include "testing/file_text.h"
#include "testing/log_capture.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using ::testing::HasSubstr;
using vantoro::testing::read_or_empty;
namespace cmd = records::command;

// The desktop application as a peer; other tests pass PipePeer{PipePeer::App{}} to show that an
// empty value still counts as the application for the sender check.
const PipePeer kApp{PipePeer::App{"S-1-5-21-1000"}};
// A default-constructed peer, neither application nor bridge, stands for any other local process
// in these tests.
const PipePeer kOther{};
// A bridge peer naming its browser's executable; it must be refused app-only requests just like
// kOther, and its GetWebRules marks msedge.exe as seen.
const PipePeer kEdgeBridge{PipePeer::Bridge{"msedge.exe"}};

// Has the form of an account id (36 characters, lower-case hex in dash-separated groups);
// AccountIdsMustHaveTheirForm shows that variants of this form are refused.
constexpr std::string_view kAccount = "0f8e2c1a-6b4d-4e7f-9a3b-2c1d0e9f8a7b";

// Builds a token of three dot-separated parts whose middle part is the URL-safe unpadded Base64 of
// a JSON object with only a "sub" field; the first and last parts are fixed text, so only the
// account id inside it varies between calls.
std::string token_with_sub(std::string_view sub) {
  const std::string payload = R"({"sub":")" + std::string(sub) + R"("})";
  return "eyJhbGciOiJIUzI1NiJ9." + text::base64_encode(payload, text::Base64Alphabet::UrlUnpadded) + ".sig";
}

// Member order matters: root_ is built before the shared states, so any file the session code
// touches lands under the temporary root, and the constructor body then creates the state folder
// there.
class Dispatcher : public ::testing::Test {
 protected:
  // The state folder exists, as on any machine that ran the service once.
  Dispatcher() {
    (void)vantoro::testing::logged([] { EXPECT_TRUE(ensure_state_dir()); });
  }

  // The reply line as the pipe would carry it, and everything logged meanwhile.
  std::pair<std::string, std::string> send(records::IpcCommand command, const PipePeer& peer = kApp) {
    // The capture is opened before the call and read before it goes out of scope, so it holds
    // exactly what this one request logged.
    vantoro::testing::LogCapture log;
    const records::IpcResponse reply =
        handle_command(std::move(command), peer, session_, telemetry_, ledger_, backend_);
    return {json::to_string(reply), log.text()};
  }
  std::string reply(records::IpcCommand command, const PipePeer& peer = kApp) {
    return send(std::move(command), peer).first;
  }
  // Direct access to the session's fields, used both to check results and to plant start times or
  // flags before a send.
  SessionState& state() { return session_->state; }
  // Makes the ledger report an ad-hoc lesson for kAccount and opens its logbook; from then on
  // ledger_flag is true and the lesson-gated requests get the lesson reply.
  void run_lesson() {
    records::Current current;
    current.student = std::string(kAccount);
    current.fact.lesson = records::AdhocLesson{"live-1"};
    ledger_->state.saved.current = current;
    ledger_open_logbook(*ledger_, kAccount);
  }

  vantoro::testing::TempRoot root_;
  // None built in, as in the builds made for tests.
  BackendSettings backend_;
  std::shared_ptr<SharedSessionState> session_ = create_session_state(platform::Ticks(0));
  std::shared_ptr<TelemetryState> telemetry_ = std::make_shared<TelemetryState>();
  std::shared_ptr<Ledger> ledger_ = std::make_shared<Ledger>();
};

// One request variant with whether only the application may send it and its expected reply to the
// application.
struct Row {
  records::IpcCommand command;
  bool app_only;
  // The reply to the desktop application on a fresh service; empty where it depends on the
  // machine (registry, service manager, running programs).
  std::string app_reply;
};

// Built once and kept for the process; the order must follow IpcCommand's variants, since the test
// below asserts that row i holds variant i.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {cmd::StartAllowlistMode{{"Chrome.EXE"}, 600, "text"}, true, R"({"Success":"Allowlist aktiviert"})"},
      {cmd::StartBlocklistMode{{}, 1500, "timer"}, true, R"({"Success":"Blocklist aktiviert"})"},
      {cmd::EndSession{}, true, R"({"Success":"Session beendet"})"},
      {cmd::GetInstalledApps{}, false, R"({"AppList":[]})"},
      {cmd::StartWebsiteBlocking{"blocklist", {"example.com"}}, true, R"({"Success":"Web rules ready"})"},
      {cmd::StopWebsiteBlocking{}, true, R"({"Success":"Web rules cleared"})"},
      {cmd::Ping{}, false, R"("Pong")"},
      {cmd::GetWebRules{}, false, R"({"WebRules":{"active":false,"mode":"blocklist","domains":[]}})"},
      {cmd::GetSessionStatus{}, true,
       R"({"SessionStatus":{"active":false,"timer_remaining":0,"was_restarted":false}})"},
      {cmd::GetEnforcementState{}, false,
       R"({"EnforcementState":{"active":false,"mode":"allowlist","app_list":[],"web_blocking":false,)"
       R"("timer_remaining":0,"lesson":null}})"},
      {cmd::Heartbeat{}, true, R"("Pong")"},
      {cmd::GetHealth{}, false, ""},
      {cmd::SetTelemetryContext{"t", "s1", "https://x", "k"}, true, R"({"Error":"Kein Backend eingebaut"})"},
      {cmd::RegisterAccount{"not-a-token", std::nullopt}, true, R"({"Error":"Login ohne gültiges Konto"})"},
      {cmd::LessonJoin{std::string(kAccount), "live-1", false}, true,
       R"({"Error":"Gerät für dieses Konto noch nicht angemeldet"})"},
      {cmd::LessonJoinPlanned{std::string(kAccount), {}}, true, R"({"Error":"Konto nicht angemeldet"})"},
      {cmd::LessonLeave{}, true, R"({"Success":"OK"})"},
      {cmd::LessonDecision{
           std::string(kAccount), {std::nullopt, std::nullopt, "live-1"}, "declined", "gestern", false},
       true, R"({"Error":"Lektion ungültig"})"},
      {cmd::GetDecisions{std::string(kAccount)}, true, R"({"Decisions":{"auto_join":{},"skipped":[]}})"},
      {cmd::GetPlan{std::string(kAccount), true}, false, R"({"Error":"not_signed_in"})"},
      {cmd::RefreshLesson{}, false, R"({"Success":"OK"})"},
      {cmd::LessonSettings{std::string(kAccount), {}, true}, true, R"({"Error":"Konto nicht angemeldet"})"},
      {cmd::ReprovisionBridge{}, true, ""},
      {cmd::SetAutostart{true}, true, ""},
      {cmd::SetExtGatedBrowsers{{"Chrome.exe"}}, true, R"({"Success":"OK"})"},
      {cmd::DeferUpdate{}, true, R"({"Success":"OK"})"},
  };
  return table;
}

// Fails as soon as IpcCommand gains a variant without a row here, through the size check, or a row
// sits at the wrong place, through the index check, so kAppOnlyCommands cannot silently miss a new
// request.
TEST_F(Dispatcher, EveryVariantAnswersTheAppAndRefusesOthersWhereItMust) {
  ASSERT_EQ(rows().size(), std::variant_size_v<records::IpcCommand>);
  for (std::size_t i = 0; i < rows().size(); ++i) {
    const Row& row = rows()[i];
    ASSERT_EQ(row.command.index(), i);
    const std::string_view name = records::ipc_command_name(row.command);
    EXPECT_EQ(kAppOnlyCommands[i], row.app_only) << name;

    // A default-constructed state for each row and again before the other peers, so one row's
    // session cannot change the next row's reply, and a refusal is judged on a state that the
    // application's own send has not touched.
    auto fresh = [] { return std::make_shared<SharedSessionState>(); };
    session_ = fresh();
    auto [from_app, app_log] = send(row.command, kApp);
    // Rows with an empty reply only get the weaker check below, because their answer depends on
    // the machine.
    if (!row.app_reply.empty()) {
      EXPECT_EQ(from_app, row.app_reply) << name;
    }
    EXPECT_THAT(from_app, ::testing::Not(HasSubstr("Nur die Vantoro-App"))) << name;

    session_ = fresh();
    // Both the plain other process and the bridge must get the same refusal and the same single
    // error log line for every app-only row.
    for (const PipePeer& peer : {kOther, kEdgeBridge}) {
      auto [from_other, other_log] = send(row.command, peer);
      if (row.app_only) {
        EXPECT_EQ(from_other, R"({"Error":"Nur die Vantoro-App darf das melden."})") << name;
        EXPECT_EQ(other_log, "[SERVICE][ERROR] Meldung der UI von einem anderen Prozess verworfen.\n")
            << name;
      } else {
        // For requests open to all, the reply may be anything but the sender refusal.
        EXPECT_THAT(from_other, ::testing::Not(HasSubstr("Nur die Vantoro-App"))) << name;
      }
    }
  }
  // A refused request changed nothing.
  EXPECT_FALSE(platform::path_exists(kSessionFile));
  EXPECT_TRUE(state().gated_browsers.empty());
}

// The session is frozen and a lesson then runs; handle_command checks the lesson before the frozen
// lock, so all five gated requests get the lesson reply, not the frozen one.
TEST_F(Dispatcher, DuringALessonTheStudentCannotChangeTheSession) {
  ASSERT_EQ(reply(cmd::StartBlocklistMode{{"game.exe"}, 1500, "frozen"}),
            R"({"Success":"Blocklist aktiviert"})");
  run_lesson();
  const std::string session_file = read_or_empty(kSessionFile);
  for (const records::IpcCommand& command : std::vector<records::IpcCommand>{
           cmd::StartAllowlistMode{{}, 60, "timer"}, cmd::StartBlocklistMode{{}, 60, "timer"},
           cmd::EndSession{}, cmd::StartWebsiteBlocking{"allowlist", {}}, cmd::StopWebsiteBlocking{}}) {
    auto [answer, log] = send(command);
    EXPECT_EQ(answer, R"({"Error":"Während einer Lektion gelten die Regeln der Lehrperson."})");
    // A lesson refusal is not logged, unlike the sender refusal.
    EXPECT_EQ(log, "");
    // The sender check still comes first.
    EXPECT_EQ(reply(command, kOther), R"({"Error":"Nur die Vantoro-App darf das melden."})");
  }
  EXPECT_TRUE(state().active);
  // The saved session is byte for byte what it was before the refused requests.
  EXPECT_EQ(read_or_empty(kSessionFile), session_file);

  // LessonLeave is not lesson-gated, so it goes through, logs one line and clears the ledger's
  // flag.
  auto [left, log] = send(cmd::LessonLeave{});
  EXPECT_EQ(left, R"({"Success":"OK"})");
  EXPECT_EQ(log, "[SERVICE][INFO] Lektion verlassen.\n");
  EXPECT_FALSE(ledger_flag(*ledger_));
  // The leave ends the lesson, not the student's own frozen session.
  EXPECT_TRUE(state().active);
  EXPECT_EQ(read_or_empty(kSessionFile), session_file);
  EXPECT_EQ(read_or_empty(kSessionWasActiveFlag), "active");
}

// 20000 seconds are cut to 14400; the names are lower-cased but not deduplicated, so both entries
// remain as chrome.exe.
TEST_F(Dispatcher, OwnSessionsAreCappedLowerCasedAndKept) {
  const std::uint64_t before = now_unix();
  auto [answer, log] = send(cmd::StartAllowlistMode{{"Chrome.EXE", "chrome.exe"}, 20'000, "frozen"});
  EXPECT_EQ(answer, R"({"Success":"Allowlist aktiviert"})");
  EXPECT_EQ(log, "[SERVICE][INFO] Allowlist Modus gestartet (14400s Timer).\n");
  EXPECT_EQ(state().timer_remaining, 14'400u);
  // The end time is checked between the clock before and after the request, as its exact second
  // cannot be known.
  EXPECT_GE(state().persisted.ends_at_unix, before + 14'400);
  EXPECT_LE(state().persisted.ends_at_unix, now_unix() + 14'400);
  EXPECT_EQ(state().persisted.app_list, (std::vector<std::string>{"chrome.exe", "chrome.exe"}));
  EXPECT_EQ(read_or_empty(kSessionWasActiveFlag), "active");
  auto saved = json::from_text<records::PersistedSession>(read_or_empty(kSessionFile));
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_EQ(saved->mode, "allowlist");
  EXPECT_EQ(saved->lock_type, "frozen");

  // A new start replaces the running one at once; zero seconds is a session too.
  EXPECT_EQ(send(cmd::StartBlocklistMode{{}, 0, "timer"}).second,
            "[SERVICE][INFO] Blocklist Modus gestartet (0s Timer).\n");
  EXPECT_TRUE(state().active);
  EXPECT_EQ(state().persisted.mode, "blocklist");
  EXPECT_EQ(state().timer_remaining, 0u);

  EXPECT_EQ(send(cmd::EndSession{}).second, "[SERVICE][INFO] Session beendet.\n");
  // After EndSession the mode of the last session stays in the report while the app list and timer
  // are cleared.
  EXPECT_EQ(reply(cmd::GetEnforcementState{}, kOther),
            R"({"EnforcementState":{"active":false,"mode":"blocklist","app_list":[],"web_blocking":false,)"
            R"("timer_remaining":0,"lesson":null}})");
}

// A frozen start can be ended at once; after its grace, or when its start time is unknown, every
// request that would end it early is refused.
TEST_F(Dispatcher, AFrozenSessionOfTheStudentsOwnEndsOnlyInItsFirstSeconds) {
  // Within the first seconds the front end may withdraw a start it could not complete.
  ASSERT_EQ(reply(cmd::StartBlocklistMode{{"game.exe"}, 1500, "frozen"}),
            R"({"Success":"Blocklist aktiviert"})");
  EXPECT_EQ(reply(cmd::EndSession{}), R"({"Success":"Session beendet"})");
  EXPECT_FALSE(state().active);

  ASSERT_EQ(reply(cmd::StartBlocklistMode{{"game.exe"}, 1500, "frozen"}),
            R"({"Success":"Blocklist aktiviert"})");
  ASSERT_EQ(reply(cmd::StartWebsiteBlocking{"blocklist", {"youtube.com"}}),
            R"({"Success":"Web rules ready"})");
  const std::string session_file = read_or_empty(kSessionFile);
  // Exactly the grace period ago is already locked, and an empty start time is what a session
  // restored after a restart carries: both cases must be refused.
  for (const std::optional<platform::Ticks>& started :
       {std::optional<platform::Ticks>(monotonic_now() - kFrozenEndGrace),
        std::optional<platform::Ticks>()}) {
    state().started_at = started;
    auto [answer, log] = send(cmd::EndSession{});
    EXPECT_EQ(answer, R"({"Error":"Diese Session ist bis zum Ende gesperrt."})");
    // The frozen refusal logs nothing, and neither the session nor its files change.
    EXPECT_EQ(log, "");
    EXPECT_TRUE(state().active);
    EXPECT_EQ(read_or_empty(kSessionFile), session_file);
    EXPECT_EQ(read_or_empty(kSessionWasActiveFlag), "active");
  }
  // A new start would replace it and lifted website rules would free the browser: both end it as early.
  const SessionState locked = state();
  for (const records::IpcCommand& command : std::vector<records::IpcCommand>{
           cmd::StartBlocklistMode{{}, 0, "timer"}, cmd::StartAllowlistMode{{"game.exe"}, 1, "timer"},
           cmd::StartWebsiteBlocking{"blocklist", {}}, cmd::StopWebsiteBlocking{}}) {
    auto [answer, log] = send(command);
    EXPECT_EQ(answer, R"({"Error":"Diese Session ist bis zum Ende gesperrt."})")
        << records::ipc_command_name(command);
    EXPECT_EQ(log, "");
    // Only persisted fields and the timer are compared, as the runtime state may hold other fields
    // that these refusals do not touch.
    EXPECT_EQ(state().persisted, locked.persisted);
    EXPECT_EQ(state().timer_remaining, locked.timer_remaining);
    EXPECT_EQ(read_or_empty(kSessionFile), session_file);
  }
  // The lock is the frozen one's alone: the emergency stop and the countdown still end it.
  finish_session(*session_);
  EXPECT_FALSE(state().active);
  ASSERT_EQ(reply(cmd::StartBlocklistMode{{"game.exe"}, 1500, "timer"}),
            R"({"Success":"Blocklist aktiviert"})");
  // A timer session with no start time, as after a restart, can still be ended: the lock belongs
  // to frozen sessions only.
  state().started_at.reset();
  EXPECT_EQ(reply(cmd::EndSession{}), R"({"Success":"Session beendet"})");
}

// Autostart off would let the next boot end what the service must guard: neither it nor the app would start.
TEST_F(Dispatcher, AutostartStaysOnWhileAFrozenSessionOrALessonHolds) {
  const std::string refused = R"({"Error":"Diese Session ist bis zum Ende gesperrt."})";
  // One setup of session and lesson, and whether switching autostart off must be refused for it.
  struct Case {
    std::string_view name;
    std::optional<std::string> lock_type;  // the student's own session, none without one
    std::optional<platform::Ticks> started_ago;
    bool lesson;
    bool off_refused;
  };
  // Off is refused exactly where frozen_lock_holds or the ledger flag is true: a frozen session
  // past its grace, a restored frozen one, or a running lesson; a frozen session inside its grace,
  // a timer session or none let the attempt through.
  for (const Case& c : {
           Case{"no session", std::nullopt, std::nullopt, false, false},
           Case{"timer session", "timer", std::nullopt, false, false},
           Case{"frozen in its grace", "frozen", platform::Ticks(0), false, false},
           Case{"frozen past its grace", "frozen", kFrozenEndGrace, false, true},
           Case{"frozen restored", "frozen", std::nullopt, false, true},
           Case{"lesson", std::nullopt, std::nullopt, true, true},
       }) {
    SCOPED_TRACE(c.name);
    // New session and ledger per case, so a lesson or session from an earlier case cannot cause a
    // refusal.
    session_ = create_session_state(platform::Ticks(0));
    ledger_ = std::make_shared<Ledger>();
    if (c.lock_type) {
      ASSERT_EQ(reply(cmd::StartBlocklistMode{{"game.exe"}, 1500, *c.lock_type}),
                R"({"Success":"Blocklist aktiviert"})");
      // started_at is cleared first and only set again where started_ago is given, so nullopt in a
      // case stands for a restored session with no known start.
      state().started_at.reset();
      if (c.started_ago) state().started_at = monotonic_now() - *c.started_ago;
    }
    if (c.lesson) run_lesson();
    // Without an installed service the change itself fails here; what counts is whether it was tried.
    auto [off, off_log] = send(cmd::SetAutostart{false});
    if (c.off_refused) {
      // A refusal here logs nothing and never reaches the service manager.
      EXPECT_EQ(off, refused);
      EXPECT_EQ(off_log, "");
    } else {
      EXPECT_THAT(off, ::testing::StartsWith(R"({"Error":"Autostart konnte nicht gesetzt werden: )"));
    }
    // Switching on is never refused, whatever holds; it fails only because no service is installed
    // on the test machine.
    EXPECT_THAT(reply(cmd::SetAutostart{true}),
                ::testing::StartsWith(R"({"Error":"Autostart konnte nicht gesetzt werden: )"));
    // The sender check still comes first.
    EXPECT_EQ(reply(cmd::SetAutostart{false}, kOther), R"({"Error":"Nur die Vantoro-App darf das melden."})");
  }
}

// Calls locked_until_end without a grace argument; the cases show its default grace as 30 seconds.
TEST(FrozenLock, HoldsForTheStudentsOwnFrozenSessionPastItsGrace) {
  constexpr platform::Ticks kStart{std::chrono::seconds(100)};
  struct Case {
    std::string lock_type;
    bool lesson;
    std::optional<platform::Ticks> started_at;
    platform::Ticks now;
    bool locked;
  };
  // Started at 100 s: at 129 s still in grace, at 130 s locked. No start time means locked unless
  // the session carries a lesson. Timer sessions and the "text" lock type are never locked.
  for (const Case& c : {
           Case{"frozen", false, kStart, kStart, false},
           Case{"frozen", false, kStart, kStart + std::chrono::seconds(29), false},
           Case{"frozen", false, kStart, kStart + std::chrono::seconds(30), true},
           Case{"frozen", false, std::nullopt, kStart, true},
           Case{"frozen", true, std::nullopt, kStart, false},
           Case{"timer", false, std::nullopt, kStart, false},
           Case{"text", false, kStart, kStart + std::chrono::hours(1), false},
       }) {
    SessionState state;
    state.active = true;
    state.persisted.lock_type = c.lock_type;
    if (c.lesson) state.persisted.lesson = records::LessonInfo{};
    state.started_at = c.started_at;
    EXPECT_EQ(locked_until_end(state, c.now), c.locked) << c.lock_type << " " << c.now.count();
    // An inactive session is never locked, whatever its other fields hold.
    state.active = false;
    EXPECT_FALSE(locked_until_end(state, c.now));
  }
}

// Once the temporary file cannot be written, every start and every change of website rules must
// fail, log the persist error, log no start line and leave memory and file as they were.
TEST_F(Dispatcher, AStartThatCannotBeSavedIsNoSuccessAndIsUndone) {
  ASSERT_EQ(reply(cmd::StartBlocklistMode{{"game.exe"}, 1500, "timer"}),
            R"({"Success":"Blocklist aktiviert"})");
  ASSERT_EQ(reply(cmd::StartWebsiteBlocking{"blocklist", {"youtube.com"}}),
            R"({"Success":"Web rules ready"})");
  const SessionState before = state();
  const std::string session_file = read_or_empty(kSessionFile);
  // A folder where the new file is written first: the write fails as on a full disk.
  ASSERT_TRUE(platform::create_directories(std::string(kSessionFile) + ".tmp"));

  for (const records::IpcCommand& command : std::vector<records::IpcCommand>{
           cmd::StartAllowlistMode{{"word.exe"}, 600, "frozen"}, cmd::StartBlocklistMode{{}, 60, "timer"},
           cmd::StartWebsiteBlocking{"allowlist", {"wiki.org"}}, cmd::StopWebsiteBlocking{}}) {
    auto [answer, log] = send(command);
    EXPECT_THAT(answer, ::testing::StartsWith(R"({"Error":"Session konnte nicht gespeichert werden: )"))
        << records::ipc_command_name(command);
    // The reason after the colon must not be empty.
    EXPECT_THAT(answer, ::testing::Not(HasSubstr(R"(werden: "})")));
    EXPECT_THAT(log, HasSubstr("[SERVICE][ERROR] [persist] Schreiben (tmp) fehlgeschlagen."));
    EXPECT_THAT(log, ::testing::Not(HasSubstr("gestartet")));
    EXPECT_EQ(state().persisted, before.persisted);
    EXPECT_EQ(state().timer_remaining, before.timer_remaining);
    EXPECT_EQ(state().started_at, before.started_at);
    EXPECT_TRUE(state().active);
    EXPECT_EQ(read_or_empty(kSessionFile), session_file);
  }
}

// Rules set with no session are served from memory only and no session file appears; a session
// started later takes them into its file. Domains keep their case here.
TEST_F(Dispatcher, WebsiteRulesOutsideASessionAreNotKept) {
  EXPECT_EQ(reply(cmd::StartWebsiteBlocking{"allowlist", {"Wiki.org"}}), R"({"Success":"Web rules ready"})");
  EXPECT_EQ(reply(cmd::GetWebRules{}, kOther),
            R"({"WebRules":{"active":true,"mode":"allowlist","domains":["Wiki.org"]}})");
  EXPECT_FALSE(platform::path_exists(kSessionFile));

  ASSERT_EQ(reply(cmd::StartBlocklistMode{{}, 60, "timer"}), R"({"Success":"Blocklist aktiviert"})");
  EXPECT_TRUE(
      json::from_text<records::PersistedSession>(read_or_empty(kSessionFile))->website_blocking_active);
  EXPECT_EQ(reply(cmd::StopWebsiteBlocking{}), R"({"Success":"Web rules cleared"})");
  // Stopping clears the domains but keeps the last mode in the reply.
  EXPECT_EQ(reply(cmd::GetWebRules{}), R"({"WebRules":{"active":false,"mode":"allowlist","domains":[]}})");
  EXPECT_FALSE(
      json::from_text<records::PersistedSession>(read_or_empty(kSessionFile))->website_blocking_active);

  // Set while a session runs, they reach the file at once.
  EXPECT_EQ(reply(cmd::StartWebsiteBlocking{"blocklist", {"tiktok.com"}}),
            R"({"Success":"Web rules ready"})");
  auto saved = json::from_text<records::PersistedSession>(read_or_empty(kSessionFile));
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_TRUE(saved->website_blocking_active);
  EXPECT_EQ(saved->web_mode, "blocklist");
  EXPECT_EQ(saved->web_domains, std::vector<std::string>{"tiktok.com"});
}

// Only a bridge peer records its browser; the application asking the same request records nothing.
TEST_F(Dispatcher, TheBridgeMarksItsBrowserAsSeen) {
  EXPECT_EQ(reply(cmd::GetWebRules{}, kApp),
            R"({"WebRules":{"active":false,"mode":"blocklist","domains":[]}})");
  EXPECT_TRUE(state().ext_last_seen.empty());
  EXPECT_FALSE(platform::path_exists(kExtSeenFile));

  EXPECT_EQ(reply(cmd::GetWebRules{}, kEdgeBridge),
            R"({"WebRules":{"active":false,"mode":"blocklist","domains":[]}})");
  // The file lists each browser seen, written when a new one is first seen.
  EXPECT_EQ(read_or_empty(kExtSeenFile), R"(["msedge.exe"])");
  const platform::Ticks first = state().ext_last_seen.at("msedge.exe");
  // Deleting the file shows that a repeat visit only moves the time in memory and does not rewrite
  // it.
  ASSERT_TRUE(platform::remove_file(kExtSeenFile));
  // Known already: only the time moves, the file is not written again.
  (void)reply(cmd::GetWebRules{}, kEdgeBridge);
  EXPECT_GE(state().ext_last_seen.at("msedge.exe"), first);
  EXPECT_FALSE(platform::path_exists(kExtSeenFile));

  // Other tests may run browser stand-ins meanwhile, so only Edge's own entry is certain.
  EXPECT_THAT(reply(cmd::GetHealth{}, kOther), HasSubstr(R"({"exe":"msedge.exe","status":"protected"})"));
}

// The failure text from provision_native_messaging is appended to the error reply after the log
// line announcing the request.
TEST_F(Dispatcher, AFailedBridgeRegistrationIsNoSuccess) {
  // The test program's folder holds no bridge, so the registration cannot be complete.
  auto [answer, log] = send(cmd::ReprovisionBridge{});
  EXPECT_EQ(answer.rfind(R"({"Error":"Bridge konnte nicht neu registriert werden: )", 0), 0u) << answer;
  EXPECT_THAT(log, HasSubstr("[SERVICE][INFO] Bridge-Reprovisionierung angefordert.\n"));
}

// The flag is cleared by the first report, so a restart is announced only once.
TEST_F(Dispatcher, SessionStatusReportsARestartOnce) {
  state().was_restarted = true;
  EXPECT_EQ(reply(cmd::GetSessionStatus{}),
            R"({"SessionStatus":{"active":false,"timer_remaining":0,"was_restarted":true}})");
  EXPECT_EQ(reply(cmd::GetSessionStatus{}),
            R"({"SessionStatus":{"active":false,"timer_remaining":0,"was_restarted":false}})");
}

TEST_F(Dispatcher, AppReportsReachTheState) {
  // Set to zero first, so the check below proves the heartbeat wrote a fresh time.
  state().ui_heartbeat = platform::Ticks(0);
  EXPECT_EQ(reply(cmd::Heartbeat{}), R"("Pong")");
  EXPECT_GT(state().ui_heartbeat, platform::Ticks(0));

  // Names are lower-cased into a set, so three entries become two; an empty list clears the set.
  EXPECT_EQ(reply(cmd::SetExtGatedBrowsers{{"Chrome.EXE", "chrome.exe", "MSEDGE.exe"}}),
            R"({"Success":"OK"})");
  EXPECT_EQ(state().gated_browsers, (std::set<std::string>{"chrome.exe", "msedge.exe"}));
  EXPECT_EQ(reply(cmd::SetExtGatedBrowsers{{}}), R"({"Success":"OK"})");
  EXPECT_TRUE(state().gated_browsers.empty());

  // With a configured backend the matching address is accepted and logged; EndSession also clears
  // the stored telemetry context.
  backend_.config = BackendConfig{"https://backend.example", "k"};
  EXPECT_EQ(send(cmd::SetTelemetryContext{"dt", "sess-9", "https://backend.example", "k"}).second,
            "[SERVICE][INFO] Telemetrie-Kontext gesetzt (session=sess-9).\n");
  ASSERT_TRUE(telemetry_->data.context);
  EXPECT_EQ(telemetry_->data.context->session_id, "sess-9");
  (void)reply(cmd::EndSession{});
  EXPECT_FALSE(telemetry_->data.context);
}

TEST_F(Dispatcher, TelemetryGoesOnlyToTheBackendOfTheService) {
  backend_.config = BackendConfig{"https://backend.example", "k"};
  // A trailing slash and the case of scheme and host do not matter for the comparison.
  for (std::string_view address : {"https://backend.example/", "HTTPS://Backend.Example"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(reply(cmd::SetTelemetryContext{"dt", "s1", std::string(address), "k"}),
              R"({"Success":"Telemetrie aktiv"})");
  }
  ASSERT_TRUE(telemetry_->data.context);
  const records::TelemetryContext accepted = *telemetry_->data.context;
  // Refused: another host, a host that only starts with the backend's, an added path, plain http,
  // an empty address and one with a line break.
  for (std::string_view address : {"https://elsewhere.example", "https://backend.example.elsewhere.example",
                                   "https://backend.example/rest", "http://backend.example", "",
                                   "https://backend.example\n[SERVICE][INFO] x"}) {
    SCOPED_TRACE(address);
    auto [refusal, log] = send(cmd::SetTelemetryContext{"dt", "s2", std::string(address), "k"});
    EXPECT_EQ(refusal,
              R"({"Error":"Telemetrie abgelehnt: Der Service sendet nur an sein eigenes Backend."})");
    // The address appears in the log JSON-quoted, so the line break it holds stays escaped inside
    // the one error line.
    EXPECT_EQ(log, "[SERVICE][ERROR] Telemetrie-Kontext abgelehnt: " + json::to_string(std::string(address)) +
                       " ist nicht das Backend dieses Service.\n");
    EXPECT_EQ(telemetry_->data.context, accepted);
  }
}

TEST_F(Dispatcher, AccountIdsMustHaveTheirForm) {
  // An account the device does not know yet is answered as not registered rather than as an error.
  EXPECT_EQ(reply(cmd::RegisterAccount{token_with_sub(kAccount), std::nullopt}),
            R"({"Account":{"registered":false,"same_token":false}})");
  // Upper case is taken as lower case; 36 characters that could name another file are not an id.
  EXPECT_EQ(reply(cmd::RegisterAccount{token_with_sub("0F8E2C1A-6B4D-4E7F-9A3B-2C1D0E9F8A7B"), "t"}),
            R"({"Account":{"registered":false,"same_token":false}})");
  // A path, 35 characters and a group of non-hex letters are each refused, though the last two
  // otherwise have the id's form.
  for (std::string_view sub : {"../../../../Windows/System32/evil.x", "0f8e2c1a-6b4d-4e7f-9a3b-2c1d0e9f8a7",
                               "zzzzzzzz-6b4d-4e7f-9a3b-2c1d0e9f8a7b"}) {
    EXPECT_EQ(reply(cmd::RegisterAccount{token_with_sub(sub), std::nullopt}),
              R"({"Error":"Login ohne gültiges Konto"})")
        << sub;
  }
}

TEST_F(Dispatcher, DecisionsCheckTheLessonBeforeTheWord) {
  const records::LessonRef live{std::nullopt, std::nullopt, "live-1"};
  // Both the capitalized word and the text that is no date are wrong, yet the reply names the
  // lesson, so the lesson with its time is checked before the word.
  EXPECT_EQ(reply(cmd::LessonDecision{std::string(kAccount), live, "Declined", "kein Datum", false}),
            R"({"Error":"Lektion ungültig"})");
  // An empty lesson reference fails even with a valid time.
  EXPECT_EQ(reply(cmd::LessonDecision{std::string(kAccount), {}, "declined", "2025-03-10T08:30:00Z", false}),
            R"({"Error":"Lektion ungültig"})");
  // The lesson reads; an account this device does not know gets the decision refused.
  EXPECT_EQ(
      reply(cmd::LessonDecision{std::string(kAccount), live, "declined", "2025-03-10T08:30:00Z", false}),
      R"({"Error":"Entscheid ungültig"})");
}

TEST_F(Dispatcher, ThePlanGoesOnlyToTheBoundStudent) {
  // Whether the peer is the application, an application with empty value or any other process, the
  // plan is refused while no student is signed in on the device.
  for (const PipePeer& peer : {kApp, PipePeer{PipePeer::App{}}, kOther}) {
    EXPECT_EQ(reply(cmd::GetPlan{std::string(kAccount), false}, peer), R"({"Error":"not_signed_in"})");
  }
}

TEST(LessonState, TakesTheLessonFromTheLedgerAndTheRestFromTheSession) {
  // 1741595400 seconds format as 2025-03-10T08:30:00.000Z in ends_at.
  const auto end = time::Instant{std::chrono::seconds{1'741'595'400}};
  const CurrentLessonSummary planned{"acc", records::ScheduledLesson{"rule-1", "2025-03-10T07:45:00.000Z"},
                                     end, true};
  const records::LessonInfo info{"class-1", "live-9", "2025-03-10T07:45:00.000Z", json::Value("profile")};

  // A planned lesson takes its schedule id and start from the ledger and only the session id from
  // the session's lesson info.
  records::LessonState with_info = build_lesson_state(planned, info);
  EXPECT_EQ(with_info.lesson, (records::LessonRef{"rule-1", "2025-03-10T07:45:00.000Z", "live-9"}));
  EXPECT_EQ(with_info.class_id, "class-1");
  EXPECT_EQ(with_info.starts_at, "2025-03-10T07:45:00.000Z");
  EXPECT_EQ(with_info.ends_at, "2025-03-10T08:30:00.000Z");
  EXPECT_TRUE(with_info.automatic);
  EXPECT_EQ(with_info.profile, json::Value("profile"));

  // Without lesson info the session id, class, start and profile stay empty.
  records::LessonState bare = build_lesson_state(planned, std::nullopt);
  EXPECT_EQ(bare.lesson, (records::LessonRef{"rule-1", "2025-03-10T07:45:00.000Z", std::nullopt}));
  EXPECT_FALSE(bare.class_id);
  EXPECT_FALSE(bare.starts_at);
  EXPECT_TRUE(bare.profile.is_null());

  // For an ad-hoc lesson the ledger's session id wins: live-9 in the info is ignored.
  const CurrentLessonSummary live{"acc", records::AdhocLesson{"live-1"}, end, false};
  EXPECT_EQ(build_lesson_state(live, info).lesson,
            (records::LessonRef{std::nullopt, std::nullopt, "live-1"}));
}

TEST_F(Dispatcher, EnforcementStateShowsTheRunningLesson) {
  run_lesson();
  ledger_->state.saved.current->ends_at = time::Instant{std::chrono::seconds{1'741'595'400}};
  // The session carries no lesson info, so the class and start are null while the ledger supplies
  // student, lesson and end; automatic appears as "auto".
  EXPECT_EQ(reply(cmd::GetEnforcementState{}, kOther),
            R"({"EnforcementState":{"active":false,"mode":"allowlist","app_list":[],"web_blocking":false,)"
            R"("timer_remaining":0,"lesson":{"student":"0f8e2c1a-6b4d-4e7f-9a3b-2c1d0e9f8a7b","lesson":)"
            R"({"schedule_id":null,"scheduled_start_at":null,"session_id":"live-1"},"class_id":null,)"
            R"("starts_at":null,"ends_at":"2025-03-10T08:30:00.000Z","auto":false,"profile":null}}})");
}

// Many requests at once during a session: whatever order they ran in, session.json ends up as
// the state in memory says.
TEST_F(Dispatcher, ConcurrentRequestsLoseNoUpdateOfTheSessionFile) {
  ASSERT_EQ(reply(cmd::StartBlocklistMode{{"game.exe"}, 3000, "timer"}),
            R"({"Success":"Blocklist aktiviert"})");
  std::vector<std::thread> clients;
  std::optional<vantoro::testing::LogCapture> quiet(std::in_place);
  // 8 threads each send 25 rounds of four requests, 800 calls in all; the last file written must
  // still equal the final state in memory.
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([this, t] {
      for (int i = 0; i < 25; ++i) {
        const std::string domain = "site" + std::to_string(t) + "-" + std::to_string(i) + ".ch";
        (void)handle_command(cmd::StartWebsiteBlocking{"blocklist", {domain}}, kApp, session_, telemetry_,
                             ledger_);
        (void)handle_command(cmd::StartBlocklistMode{{"app" + std::to_string(t) + ".exe"}, 3000, "timer"},
                             kApp, session_, telemetry_, ledger_);
        (void)handle_command(cmd::GetEnforcementState{}, kOther, session_, telemetry_, ledger_);
        (void)handle_command(cmd::Heartbeat{}, kApp, session_, telemetry_, ledger_);
      }
    });
  }
  for (auto& client : clients) client.join();
  // The capture is closed after all threads have joined, so their log lines never reach the
  // output.
  quiet.reset();
  auto saved = json::from_text<records::PersistedSession>(read_or_empty(kSessionFile));
  ASSERT_TRUE(saved) << saved.message();
  // Read under the session lock, so the comparison sees a settled state.
  auto state = lock_session_state(*session_);
  EXPECT_EQ(*saved, state->persisted);
  EXPECT_TRUE(saved->website_blocking_active);
}

}  // namespace
}  // namespace vantoro::service
