// The session, website, lesson and account commands over the real pipe against a fake service: for each call
// the request line the service reads, the answer the page gets and the lines the app prints.
#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/commands/command_fixture.h"
#include "desktop/commands/recording_app.h"
#include "desktop/commands/registry.h"
#include "desktop/commands/test_pipes.h"
#include "desktop/commands/test_services.h"
#include "desktop/core/service_pipe.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/winpath.h"
#include "testing/eventually.h"
#include "testing/fake_service.h"
#include "testing/temp_root.h"

namespace vantoro::desktop::commands {
namespace {

// An error text the fake service sends back; the rows expect it to reach the page unchanged.
const std::string kLesson = "Während einer Lektion gelten die Regeln der Lehrperson.";
// The rejection for any reply variant that the command does not accept.
const std::string kUnexpected = "Unerwartete Antwort vom Service";
// The profile as the service sends it; the page receives kSortedProfile, the same object with its
// keys in sorted order.
const std::string kProfile = R"({"web_mode":"allowlist","id":"p1","app_exceptions":["Teams.exe"]})";
const std::string kSortedProfile = R"({"app_exceptions":["Teams.exe"],"id":"p1","web_mode":"allowlist"})";

struct Row {
  std::string command;
  std::string arguments;
  std::string service_reply;  // one line, without "\n"; empty: the service closes without answering
  std::string request;        // the line the service read
  // What the page gets: a resolved JSON text or a rejection text.
  UiReply answer;
  // Lines without the "out: " prefix, which expect_row adds; only normal output is expected.
  std::vector<std::string> printed = {};
};

// Short names that keep the rows below readable.
UiReply ok(std::string json) { return UiReply::resolve(std::move(json)); }
UiReply no(std::string text) { return UiReply::reject(std::move(text)); }

// Each row runs with a fresh console, app and services, so the printed lines and app calls are
// only those of that row.
class RelayTest : public FakeServiceFixture {
 protected:
  // Waits for the tasks started by the rows before the fake service goes away.
  void TearDown() override { EXPECT_TRUE(tasks.wait_idle(testing::kRealLimit)); }

  void expect_row(const Row& row) {
    RecordingConsole console;
    RecordingApp app;
    TestServices services(platform::system_clock(), console);
    // The test launcher's pipe_opens check answers true for any argument.
    services.launcher_system.pipe_opens = [](int) { return true; };
    CommandContext context{{opener, platform::system_clock()}, app, console, services.local};
    // Counting first lets the check below require exactly one new request per row.
    const std::size_t requests_before = service->requests().size();
    // An empty service_reply leaves the service with no line to send; any other reply gets its
    // newline.
    service->set_reply(row.service_reply.empty() ? "" : row.service_reply + "\n");

    EXPECT_EQ(call_command(row.command, row.arguments, context, tasks), row.answer)
        << row.command << " " << row.arguments;
    const auto requests = service->requests();
    // Each relaying command sends exactly one request.
    ASSERT_EQ(requests.size(), requests_before + 1) << row.command;
    EXPECT_EQ(requests.back(), row.request) << row.command << " " << row.arguments;
    std::vector<std::string> printed;
    for (const auto& line : row.printed) printed.push_back("out: " + line);
    EXPECT_EQ(console.lines(), printed) << row.command;
    // Relaying commands never touch the app handle.
    EXPECT_TRUE(app.calls().empty());
  }

  TaskRuntime tasks;
};

TEST_F(RelayTest, SessionAndWebsiteCommands) {
  // Rows cover Success, Error, an unexpected variant and a service closing without answering;
  // requests rename camelCase keys to snake_case, drop extra keys such as x, keep list order and
  // case, accept 4294967295 for a u32, and send commands without arguments as a bare JSON string.
  const Row rows[] = {
      {"start_blocklist_mode",
       R"({"blockedApps":["Game.EXE","game.exe"],"timerSeconds":20000,"lockType":"timer"})",
       R"({"Success":"Blocklist aktiviert"})",
       R"({"StartBlocklistMode":{"blocked_apps":["Game.EXE","game.exe"],"timer_seconds":20000,"lock_type":"timer"}})",
       ok(R"("Blocklist aktiviert")"),
       {"[UI] Sende 'StartBlocklistMode' an Service..."}},
      {"start_allowlist_mode",
       R"({"allowedApps":[],"timerSeconds":4294967295,"lockType":"frozen","x":1})",
       R"({"Success":"Allowlist aktiviert"})",
       R"({"StartAllowlistMode":{"allowed_apps":[],"timer_seconds":4294967295,"lock_type":"frozen"}})",
       ok(R"("Allowlist aktiviert")"),
       {"[UI] Sende 'StartAllowlistMode' an Service..."}},
      {"start_allowlist_mode",
       R"({"allowedApps":["a.exe"],"timerSeconds":0,"lockType":"text"})",
       R"({"Error":")" + kLesson + "\"}",
       R"({"StartAllowlistMode":{"allowed_apps":["a.exe"],"timer_seconds":0,"lock_type":"text"}})",
       no(kLesson),
       {"[UI] Sende 'StartAllowlistMode' an Service..."}},
      {"start_website_blocking",
       R"({"mode":"blocklist","domains":[]})",
       R"({"Success":"Web rules ready"})",
       R"({"StartWebsiteBlocking":{"mode":"blocklist","domains":[]}})",
       ok(R"("Web rules ready")"),
       {"[UI] Sende 'StartWebsiteBlocking' (blocklist) an Service..."}},
      {"stop_website_blocking",
       "{}",
       R"({"Success":"Web rules cleared"})",
       R"("StopWebsiteBlocking")",
       ok(R"("Web rules cleared")"),
       {"[UI] Sende 'StopWebsiteBlocking' an Service..."}},
      {"end_session",
       "{}",
       R"({"Success":"Session beendet"})",
       R"("EndSession")",
       ok(R"("Session beendet")"),
       {"[UI] Sende 'EndSession' an Service..."}},
      {"end_session",
       "{}",
       R"({"Error":")" + kLesson + "\"}",
       R"("EndSession")",
       no(kLesson),
       {"[UI] Sende 'EndSession' an Service..."}},
      {"end_session",
       "{}",
       R"("Pong")",
       R"("EndSession")",
       no(kUnexpected),
       {"[UI] Sende 'EndSession' an Service..."}},
      {"end_session",
       "{}",
       "",
       R"("EndSession")",
       no("Der Background-Service kennt diesen Befehl nicht (veraltete Version?)"),
       {"[UI] Sende 'EndSession' an Service..."}},
      {"get_session_status", "{}",
       R"({"SessionStatus":{"was_restarted":true,"active":true,"timer_remaining":1499}})",
       R"("GetSessionStatus")", ok(R"({"active":true,"timer_remaining":1499,"was_restarted":true})")},
      {"get_session_status", "{}", R"({"Success":"OK"})", R"("GetSessionStatus")", no(kUnexpected)},
      {"set_telemetry_context",
       R"({"deviceToken":"dt-secret","sessionId":"s-42","supabaseUrl":"https://x.invalid","anonKey":"key-secret"})",
       R"({"Success":"Telemetrie aktiv"})",
       R"({"SetTelemetryContext":{"device_token":"dt-secret","session_id":"s-42","supabase_url":"https://x.invalid","anon_key":"key-secret"}})",
       ok(R"("Telemetrie aktiv")"),
       {"[UI] Sende 'SetTelemetryContext' an Service (session=s-42)..."}},
      {"defer_update", "{}", R"({"Success":"OK"})", R"("DeferUpdate")", ok(R"("OK")")},
  };
  // Each row is checked on its own; a failure names its command.
  for (const auto& row : rows) expect_row(row);
}

TEST_F(RelayTest, LessonAndAccountCommands) {
  // get_plan and get_decisions come back with sorted keys; a missing deviceToken or signedIn is
  // sent as null; same_token reaches the page as sameToken; get_lesson gives null without a
  // lesson; and a lesson reference drops class_id and fills its missing fields with null.
  const Row rows[] = {
      {"get_plan", R"({"student":"acc-1","refresh":false})", R"({"Plan":{"snapshot":null,"error":null}})",
       R"({"GetPlan":{"student":"acc-1","refresh":false}})", ok(R"({"error":null,"snapshot":null})")},
      {"get_plan", R"({"student":"acc-1","refresh":true})",
       R"({"Plan":{"snapshot":{"schema_version":1,"classes":[]},"error":"Netzwerkfehler"}})",
       R"({"GetPlan":{"student":"acc-1","refresh":true}})",
       ok(R"({"error":"Netzwerkfehler","snapshot":{"classes":[],"schema_version":1}})")},
      {"get_plan", R"({"student":"acc-1","refresh":false})", R"({"Error":"not_signed_in"})",
       R"({"GetPlan":{"student":"acc-1","refresh":false}})", no("not_signed_in")},
      {"register_device_account", R"({"accessToken":"eyJ.secret","deviceToken":null})",
       R"({"Account":{"registered":true,"same_token":false}})",
       R"({"RegisterAccount":{"access_token":"eyJ.secret","device_token":null}})",
       ok(R"({"registered":true,"sameToken":false})")},
      {"register_device_account", R"({"accessToken":"eyJ.secret"})",
       R"({"Error":"Login ohne gültiges Konto"})",
       R"({"RegisterAccount":{"access_token":"eyJ.secret","device_token":null}})",
       no("Login ohne gültiges Konto")},
      {"register_device_account", R"({"accessToken":"t","deviceToken":"d"})", R"({"Success":"OK"})",
       R"({"RegisterAccount":{"access_token":"t","device_token":"d"}})", no(kUnexpected)},
      {"refresh_lesson", "{}", R"({"Success":"OK"})", R"("RefreshLesson")", ok(R"("OK")")},
      {"get_decisions", R"({"student":"acc-1"})",
       R"({"Decisions":{"auto_join":{"c2":false,"c1":true},"skipped":[{"session_id":"live","schedule_id":null}]}})",
       R"({"GetDecisions":{"student":"acc-1"}})",
       ok(R"({"auto_join":{"c1":true,"c2":false},"skipped":[{"schedule_id":null,"scheduled_start_at":null,"session_id":"live"}]})")},
      {"lesson_leave", "{}", R"({"Success":"OK"})", R"("LessonLeave")", ok(R"("OK")")},
      {"lesson_settings", R"({"student":"acc-1","autoJoin":{"b":true,"a":false},"signedIn":null})",
       R"({"Success":"OK"})",
       R"({"LessonSettings":{"student":"acc-1","auto_join":{"a":false,"b":true},"signed_in":null}})",
       ok(R"("OK")")},
      {"lesson_settings", R"({"student":"acc-1","autoJoin":{}})", R"({"Error":"Konto nicht angemeldet"})",
       R"({"LessonSettings":{"student":"acc-1","auto_join":{},"signed_in":null}})",
       no("Konto nicht angemeldet")},
      {"lesson_settings", R"({"student":"acc-1","autoJoin":{},"signedIn":true})", R"({"Success":"OK"})",
       R"({"LessonSettings":{"student":"acc-1","auto_join":{},"signed_in":true}})", ok(R"("OK")")},
      {"get_lesson", "{}",
       R"({"EnforcementState":{"active":false,"mode":"","app_list":[],"web_blocking":false,"timer_remaining":0,"lesson":null}})",
       R"("GetEnforcementState")", ok("null")},
      {"get_lesson", "{}",
       R"({"EnforcementState":{"active":true,"mode":"allowlist","app_list":[],"web_blocking":true,"timer_remaining":60,"lesson":{"student":"acc-1","lesson":{"schedule_id":null,"scheduled_start_at":null,"session_id":"live"},"class_id":"c1","starts_at":null,"ends_at":"2026-09-01T08:45:00Z","auto":false,"profile":)" +
           kProfile + "}}}",
       R"("GetEnforcementState")",
       ok(R"({"student":"acc-1","lesson":{"schedule_id":null,"scheduled_start_at":null,"session_id":"live"},"class_id":"c1","starts_at":null,"ends_at":"2026-09-01T08:45:00Z","auto":false,"profile":)" +
          kSortedProfile + "}")},
      {"lesson_join_planned",
       R"({"student":"acc-1","lesson":{"schedule_id":"r1","scheduled_start_at":"2026-09-01T08:00:00Z","class_id":"c1"}})",
       R"({"Lesson":{"profile":)" + kProfile + "}}",
       R"({"LessonJoinPlanned":{"student":"acc-1","lesson":{"schedule_id":"r1","scheduled_start_at":"2026-09-01T08:00:00Z","session_id":null}}})",
       ok(kSortedProfile)},
      {"lesson_join_planned", R"({"student":"acc-1","lesson":{}})", R"({"Error":"session_ended"})",
       R"({"LessonJoinPlanned":{"student":"acc-1","lesson":{"schedule_id":null,"scheduled_start_at":null,"session_id":null}}})",
       no("session_ended")},
      {"lesson_decision",
       R"({"student":"acc-1","lesson":{"session_id":"live"},"decision":"declined","endsAt":"not a time","retract":false})",
       R"({"Error":"Lektion ungültig"})",
       R"({"LessonDecision":{"student":"acc-1","lesson":{"schedule_id":null,"scheduled_start_at":null,"session_id":"live"},"decision":"declined","ends_at":"not a time","retract":false}})",
       no("Lektion ungültig")},
      {"lesson_decision",
       R"({"student":"acc-1","lesson":{"schedule_id":"r1","scheduled_start_at":"2026-09-01T08:00:00Z","session_id":null},"decision":"skipped","endsAt":"2026-09-01T08:45:00Z","retract":true})",
       R"({"Success":"OK"})",
       R"({"LessonDecision":{"student":"acc-1","lesson":{"schedule_id":"r1","scheduled_start_at":"2026-09-01T08:00:00Z","session_id":null},"decision":"skipped","ends_at":"2026-09-01T08:45:00Z","retract":true}})",
       ok(R"("OK")")},
      {"lesson_join", R"({"student":"acc-1","sessionId":"live","auto":true})", R"({"Error":"not_joined"})",
       R"({"LessonJoin":{"student":"acc-1","session_id":"live","auto":true}})", no("not_joined")},
      {"lesson_join", R"({"student":"acc-1","sessionId":"live","auto":false})",
       R"({"Lesson":{"profile":null}})",
       R"({"LessonJoin":{"student":"acc-1","session_id":"live","auto":false}})", ok("null")},
      {"lesson_join", R"({"student":"acc-1","sessionId":"live","auto":false})", R"({"Success":"OK"})",
       R"({"LessonJoin":{"student":"acc-1","session_id":"live","auto":false}})", no(kUnexpected)},
  };
  // Each row is checked on its own; a failure names its command.
  for (const auto& row : rows) expect_row(row);
}

}  // namespace
}  // namespace vantoro::desktop::commands
