// The telemetry heartbeat against the backend stand-in, each check stepped on a fake clock with a console
// and running programs of the test's own.
#include <gtest/gtest.h>

#include <thread>

#include "platform/files.h"
#include "service/runtime/settings.h"
#include "service/sync/backend_client.h"
#include "service/sync/heartbeat.h"
#include "service/sync/sync_fixture.h"
#include "testing/eventually.h"
#include "testing/file_text.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using vantoro::testing::eventually;
using vantoro::testing::logged;

// The test's own machine: the clock is the fixture's, while running and console are public fields
// that a case sets before a check. The HTTP client is a real backend client; if it cannot be made,
// the test fails and http_client returns null.
class FakeHeartbeatSystem final : public HeartbeatSystem {
 public:
  explicit FakeHeartbeatSystem(platform::Clock& clock) : clock_(clock) {
    // 20 s, the same limit as HeartbeatSettings' default request_limit of 20000 ms.
    auto made = make_backend_client(20s);
    EXPECT_TRUE(made.ok()) << made.message();
    if (made) client_ = *std::move(made);
  }
  platform::Clock& clock() override { return clock_; }
  std::set<std::string> running_exe_set() override { return running; }
  std::optional<std::string> console_user_sid() override { return console; }
  platform::HttpClient* http_client() override { return client_.get(); }

  // With vantoro.exe running and a console user present, the first test expects p_ui_process true
  // and the shown value Some(true).
  std::set<std::string> running{"explorer.exe", "vantoro.exe"};
  std::optional<std::string> console = "S-1-5-21-0-0-0-1000";

 private:
  platform::Clock& clock_;
  std::unique_ptr<platform::HttpClient> client_;
};

// Each test starts signed in, with a telemetry context, an active session and a task on the fake
// clock. The task borrows system, session, telemetry and wake, so these live as fixture members
// for the task's whole life.
class HeartbeatTest : public testkit::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    // A fatal failure in the base SetUp leaves the ledger and backend unusable, so nothing below
    // may run.
    if (HasFatalFailure()) return;
    sign_in("lena", lena);
    // The base URL ends in "//" on purpose: the first test checks that the request path still
    // comes out as /rest/v1/rpc/ingest_heartbeat.
    telemetry.data.context = records::TelemetryContext{*device_token_for(*ledger, lena), "sitzung-1",
                                                       stand_in->url() + "//", stand_in->publishable_key()};
    set_session(true);
    // This must be set before the task is built, because HeartbeatTask takes its settings by
    // value. The fixture's backend is reached over http, which without this flag gets no address
    // at all.
    settings.http_loopback = true;
    system = std::make_unique<FakeHeartbeatSystem>(clock);
    auto [sender, receiver] = make_stop_signal();
    // The sender is kept so tests can send the stop and subscribe further receivers for tasks of
    // their own.
    stop_sender = std::make_unique<StopSender>(std::move(sender));
    task = std::make_unique<HeartbeatTask>(*system, *session, telemetry, wake, receiver, settings);
  }

  // The desktop application's last heartbeat is placed UI_HEARD_AGO before the fake interrupt
  // time. For example, 40s puts it past the 35 s ui_alive limit, so p_ui_alive is false and
  // p_ui_down_secs is 40.
  void set_session(bool active, std::chrono::seconds ui_heard_ago = 0s) {
    auto state = lock_session_state(*session);
    state->active = active;
    state->ui_heartbeat = clock.interrupt_time() - std::chrono::duration_cast<platform::Ticks>(ui_heard_ago);
  }

  // One check after AFTER has passed, the desktop application heard just before unless UI_HEARD says
  // otherwise; gives what it logged.
  std::string check_after(std::chrono::milliseconds after, bool woken = false, bool ui_heard = true) {
    // The clock is advanced first. Refreshing the desktop heartbeat afterwards keeps the elapsed
    // time from aging it, so a 150 s step does not make the application count as dead.
    clock.advance(after);
    if (ui_heard) {
      // The current active flag is read back so that the refresh leaves it as it was.
      const bool active = lock_session_state(*session)->active;
      set_session(active);
    }
    return logged([&] { task->check(woken); });
  }

  // Refused requests are also recorded here, so a count includes every attempt and not only the
  // accepted ones.
  json::Array heartbeats() {
    json::Array bodies;
    for (const json::Value& request : requests("ingest_heartbeat")) bodies.push_back(*request.find("json"));
    return bodies;
  }
  json::Value last_heartbeat() {
    const json::Array bodies = heartbeats();
    // With no heartbeat sent, member then reports "<missing>" for every key.
    return bodies.empty() ? json::Value() : bodies.back();
  }
  // The JSON text is compared, so strings come quoted and a JSON null reads "null". "<missing>"
  // tells an absent member apart from a null one.
  static std::string member(const json::Value& body, std::string_view key) {
    const json::Value* found = body.find(key);
    return found != nullptr ? json::to_string(*found) : "<missing>";
  }

  // This is the line logged after an accepted heartbeat. PROCESS is printed in the task's form:
  // Some(true), Some(false) or None.
  static std::string sent_line(int seq, bool alive, std::string_view process,
                               std::string_view ext = "unknown") {
    return "[SERVICE][INFO] Telemetrie HB gesendet (seq=" + std::to_string(seq) +
           ", ui_alive=" + (alive ? "true" : "false") + ", ui_prozess=" + std::string(process) +
           ", ext=" + std::string(ext) + ").\n";
  }

  // Base-class members are built before this initializer runs, so the fixture's clock already
  // exists when its interrupt time is read.
  std::shared_ptr<SharedSessionState> session = create_session_state(clock.interrupt_time());
  TelemetryState telemetry;
  WakeSignal wake;
  HeartbeatSettings settings;
  std::unique_ptr<FakeHeartbeatSystem> system;
  std::unique_ptr<StopSender> stop_sender;
  std::unique_ptr<HeartbeatTask> task;
};

// The noted gap cause appears as p_last_local_event and as the journal's first entry, while
// p_gap_cause stays null. Once the heartbeat is accepted, hb_seq 1 is saved and the journal is
// emptied.
TEST_F(HeartbeatTest, TheFirstCheckSendsTheTwelveMembersAndTheAcceptedNumberIsSaved) {
  note_gap_cause(telemetry, "session_lock");
  EXPECT_EQ(check_after(0s), sent_line(1, true, "Some(true)"));
  const json::Value body = last_heartbeat();
  // Exactly 12 members: adding or dropping one fails here.
  ASSERT_EQ(body.as_object()->size(), 12u) << json::to_string(body);
  EXPECT_EQ(member(body, "p_device_token"), "\"" + *device_token_for(*ledger, lena) + "\"");
  EXPECT_EQ(member(body, "p_session_id"), R"("sitzung-1")");
  EXPECT_EQ(member(body, "p_seq"), "1");
  EXPECT_EQ(member(body, "p_service_up"), "true");
  EXPECT_EQ(member(body, "p_ui_alive"), "true");
  EXPECT_EQ(member(body, "p_ext_state"), R"("unknown")");
  EXPECT_EQ(member(body, "p_enforcement_active"), "true");
  EXPECT_EQ(member(body, "p_last_local_event"), R"("session_lock")");
  EXPECT_EQ(member(body, "p_gap_cause"), "null");
  // rfind at position 0 tests for a prefix, because the journal entry's ts varies.
  EXPECT_EQ(member(body, "p_journal").rfind(R"([{"kind":"session_lock","ts":)", 0), 0u);
  EXPECT_EQ(member(body, "p_ui_process"), "true");
  EXPECT_EQ(member(body, "p_ui_down_secs"), "null");
  const auto request = requests("ingest_heartbeat").back();
  EXPECT_EQ(*request.find("path"), json::Value("/rest/v1/rpc/ingest_heartbeat"));
  EXPECT_EQ(*request.find("headers")->find("apikey"), json::Value(stand_in->publishable_key()));

  EXPECT_EQ(telemetry.data.hb_seq, 1u);
  EXPECT_TRUE(telemetry.data.journal.empty());
  EXPECT_EQ(vantoro::testing::read_or_empty(kTelemetryFile).rfind(R"({"hb_seq":1,"context":{)", 0), 0u);

  // Nothing changed: the next checks are quiet.
  EXPECT_EQ(check_after(5s), "");
  EXPECT_EQ(heartbeats().size(), 1u);
}

// Trace: accepted at 0 s, then refused at 100 s; the check is woken, so it sends. Checks at 145 s
// and 149 s stay quiet, and the check at 150 s sends, counting from the accepted one at 0 s.
TEST_F(HeartbeatTest, WithNothingChangedTheNextGoesOut150sAfterTheLastAccepted) {
  ASSERT_EQ(check_after(0s), sent_line(1, true, "Some(true)"));
  // A wake-up at 100 s sends, but the backend refuses: the period still counts from the accepted one.
  script(R"({"match":{"function":"ingest_heartbeat"},"reply":{"json":{"ok":false}}})");
  // The reply has no error member, so the line reads "unknown".
  EXPECT_EQ(check_after(100s, true), "[SERVICE][ERROR] Telemetrie RPC abgelehnt: unknown\n");
  EXPECT_EQ(check_after(45s), "");
  EXPECT_EQ(check_after(4s), "");
  EXPECT_EQ(heartbeats().size(), 2u);
  EXPECT_EQ(check_after(1s), sent_line(2, true, "Some(true)")) << "the refused number goes out again";
  const json::Array bodies = heartbeats();
  EXPECT_EQ(member(bodies[1], "p_seq"), "2");
  EXPECT_EQ(member(bodies[2], "p_seq"), "2");
}

// A 29 s suspend stays under the 30 s standby limit and passes unnoticed. A 31 s suspend reports a
// standby and sends at once, with the cause device_sleep and the local event system_resume.
TEST_F(HeartbeatTest, ASuspendOfMoreThan29sIsAStandbyThatSendsDeviceSleep) {
  ASSERT_EQ(check_after(0s), sent_line(1, true, "Some(true)"));
  clock.suspend(29s);
  EXPECT_EQ(check_after(5s), "");
  EXPECT_EQ(heartbeats().size(), 1u);

  set_session(true);
  clock.suspend(31s);
  EXPECT_EQ(check_after(5s),
            "[SERVICE][INFO] Standby erkannt (31s) → Lücken-Ursache device_sleep vorgemerkt.\n" +
                sent_line(2, true, "Some(true)"));
  const json::Value body = last_heartbeat();
  EXPECT_EQ(member(body, "p_gap_cause"), R"("device_sleep")");
  EXPECT_EQ(member(body, "p_last_local_event"), R"("system_resume")");
  EXPECT_FALSE(telemetry.data.pending_gap_cause) << "dropped once accepted";
}

// Case 1: heard 40 s ago, over the 35 s limit, and without vantoro.exe, so alive and process are
// both false. Case 3: with no console user, the process member is null. Every check is woken and
// keeps the age it was given.
TEST_F(HeartbeatTest, TheDesktopApplicationsAgeAndTheConsoleUserShapeTheUiMembers) {
  struct Case {
    std::chrono::seconds heard_ago;
    bool console;
    bool app_runs;
    std::string alive, down, process, shown;
  };
  const Case cases[] = {
      {40s, true, false, "false", "40", "false", "Some(false)"},
      {10s, true, true, "true", "null", "true", "Some(true)"},
      {10s, false, true, "true", "null", "null", "None"},
  };
  int seq = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown + " " + std::to_string(c.heard_ago.count()));
    set_session(true, c.heard_ago);
    system->console = c.console ? std::optional<std::string>("S-1-5-21-0-0-0-1000") : std::nullopt;
    system->running = c.app_runs ? std::set<std::string>{"vantoro.exe"} : std::set<std::string>{};
    // Each heartbeat is accepted, so seq rises by one per case.
    EXPECT_EQ(check_after(0s, true, false), sent_line(++seq, c.alive == "true", c.shown));
    const json::Value body = last_heartbeat();
    EXPECT_EQ(member(body, "p_ui_alive"), c.alive);
    EXPECT_EQ(member(body, "p_ui_down_secs"), c.down);
    EXPECT_EQ(member(body, "p_ui_process"), c.process);
  }
}

// Four kinds of failure are covered: an HTTP error, a refused RPC, a 200 reply whose body is not
// JSON, and a dropped connection. The last two log nothing. In every case seq 1 goes out again,
// hb_seq stays 0, and the pending cause makes each 5 s check send again.
TEST_F(HeartbeatTest, FailuresAreTheirOwnLinesOrSilentAndTheNumberStays) {
  struct Case {
    std::string reply;
    std::string line;
  };
  const Case cases[] = {
      {R"({"status":500,"body":""})", "[SERVICE][ERROR] Telemetrie HTTP 500\n"},
      {R"({"json":{"ok":false,"error":"invalid_seq"}})",
       "[SERVICE][ERROR] Telemetrie RPC abgelehnt: invalid_seq\n"},
      {R"({"status":200,"body":"kein json"})", ""},
      {R"({"drop":true})", ""},
  };
  note_gap_cause(telemetry, "power_resume");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    script(R"({"match":{"function":"ingest_heartbeat"},"reply":)" + c.reply + "}");
    EXPECT_EQ(check_after(5s), c.line);
    EXPECT_EQ(member(last_heartbeat(), "p_seq"), "1");
    EXPECT_EQ(telemetry.data.hb_seq, 0u);
    EXPECT_EQ(telemetry.data.pending_gap_cause, "device_sleep") << "the pending cause keeps it going";
  }
  EXPECT_EQ(check_after(5s), sent_line(1, true, "Some(true)"));
  // Each failed attempt already took the journal, so the accepted heartbeat carries an empty one.
  EXPECT_EQ(member(last_heartbeat(), "p_journal"), "[]") << "each attempt took the journal";
}

// The scheme is matched regardless of case and kept as written, and trailing slashes are trimmed.
// A URL with an empty host is refused. Plain http is accepted only with the flag set and only for
// exactly 127.0.0.1. Any other scheme is refused even with the flag.
TEST_F(HeartbeatTest, OnlyHttpsOrTheTestsLoopbackIsPostedTo) {
  const struct {
    std::string_view url;
    bool loopback;
    std::optional<std::string> address;
  } cases[] = {
      {"https://projekt.backend.example", false,
       "https://projekt.backend.example/rest/v1/rpc/ingest_heartbeat"},
      {"HTTPS://projekt.backend.example//", false,
       "HTTPS://projekt.backend.example/rest/v1/rpc/ingest_heartbeat"},
      {"https://", false, std::nullopt},
      {"http://projekt.backend.example", true, std::nullopt},
      {"http://127.0.0.1:5431", false, std::nullopt},
      {"http://127.0.0.1:5431/", true, "http://127.0.0.1:5431/rest/v1/rpc/ingest_heartbeat"},
      {"http://127.0.0.10:5431", true, std::nullopt},
      {"http://127.0.0.1.backend.example", true, std::nullopt},
      {"ftp://projekt.backend.example", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(heartbeat_address(c.url, c.loopback), c.address);
  }

  // The stand-in's http address without the test's allowance: no request, no line.
  settings.http_loopback = false;
  // A second receiver from the same sender, so the fixture's task and this one each get their own.
  HeartbeatTask strict(*system, *session, telemetry, wake, stop_sender->subscribe(), settings);
  EXPECT_EQ(logged([&] { strict.check(false); }), "");
  EXPECT_TRUE(heartbeats().empty());
}

// An inactive session with no pending cause drops the context and rewrites the telemetry file with
// a null context.
TEST_F(HeartbeatTest, WithoutSessionOrCauseTheContextIsDroppedAndNothingSent) {
  set_session(false);
  EXPECT_EQ(check_after(0s, true), "");
  EXPECT_TRUE(heartbeats().empty());
  EXPECT_FALSE(telemetry.data.context);
  EXPECT_EQ(vantoro::testing::read_or_empty(kTelemetryFile), R"({"hb_seq":0,"context":null})");

  // A new context while a session runs: sent at the next check, as the last session id was forgotten.
  set_session(true);
  // Without a context, the check has nothing to send.
  EXPECT_EQ(check_after(5s), "");
  store_telemetry_context(telemetry, records::TelemetryContext{*device_token_for(*ledger, lena), "sitzung-2",
                                                               stand_in->url(), stand_in->publishable_key()});
  EXPECT_EQ(check_after(5s), sent_line(1, true, "Some(true)"));
  EXPECT_EQ(member(last_heartbeat(), "p_session_id"), R"("sitzung-2")");
}

// A period of 1000 s leaves only three things that send: the first check, the wake-up and a
// pending cause on the 5 s grid. wait_for_waiters makes sure the task is blocked in its clock wait
// before the test notifies or advances the clock; otherwise that step could land before the wait
// begins.
TEST_F(HeartbeatTest, TheTaskChecksOnItsGridAndAtOnceWhenWokenUntilTheStop) {
  settings.period = 1000s;
  std::string log;
  {
    vantoro::testing::LogCapture capture;
    std::thread running([&, stop = stop_sender->subscribe()] {
      HeartbeatTask(*system, *session, telemetry, wake, stop, settings).run();
    });
    ASSERT_TRUE(eventually([&] { return heartbeats().size() == 1; })) << "the first check at once";
    ASSERT_TRUE(clock.wait_for_waiters(1));
    wake.notify();
    ASSERT_TRUE(eventually([&] { return heartbeats().size() == 2; })) << "woken";
    ASSERT_TRUE(clock.wait_for_waiters(1));
    note_gap_cause(telemetry, "session_unlock");
    // At 4 s there is no grid point yet; the check at 5 s then sends the pending cause.
    clock.advance(4s);
    ASSERT_TRUE(clock.wait_for_waiters(1));
    EXPECT_EQ(heartbeats().size(), 2u);
    clock.advance(1s);
    ASSERT_TRUE(eventually([&] { return heartbeats().size() == 3; })) << "the next check on the grid";
    ASSERT_TRUE(clock.wait_for_waiters(1));
    stop_sender->send(true);
    // The task is joined before the captured text is read, so its final line is included.
    running.join();
    log = capture.text();
  }
  EXPECT_NE(log.find("[SERVICE][INFO] Telemetrie-Heartbeat-Task beendet (shutdown).\n"), std::string::npos);
  EXPECT_EQ(member(last_heartbeat(), "p_gap_cause"), R"("device_locked")");
}

}  // namespace
}  // namespace vantoro::service
