// The desktop's reading of the service's replies and writing of its requests.
#include "desktop/core/pipe_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantoro::desktop {
namespace {

namespace command = records::command;

// The tag list the reader gives for an unknown variant, in wire order. Health is listed once,
// although the desktop reads it with its own type.
const std::string kVariantList =
    "one of `Success`, `Error`, `AppList`, `Pong`, `WebRules`, `SessionStatus`, `EnforcementState`, "
    "`Health`, "
    "`Account`, `Plan`, `Decisions`, `Lesson`";

// The reply as the desktop reads it, written back in the service's compact form; or the error text.
std::string read_back(std::string_view text) {
  auto reply = parse_reply(text);
  // A failure gets an "error: " prefix so that one string comparison tells a bad read apart from
  // any written line.
  return reply.ok() ? json::to_string(*reply) : "error: " + reply.message();
}

// A lesson state with every optional filled except session_id and class_id, shared by the
// round-trip, conversion and debug-form tests.
records::LessonState lesson_state() {
  records::LessonState state;
  state.student = "5f0c";
  state.lesson = {"rule-1", "2026-09-01T08:00:00Z", std::nullopt};
  state.starts_at = "2026-09-01T08:00:00Z";
  state.ends_at = "2026-09-01T08:45:00Z";
  state.automatic = true;
  // The profile keys are given out of order; the conversion test shows them written back as id,
  // then web_mode.
  state.profile = *json::parse(R"({"web_mode":"allowlist","id":"p1"})");
  return state;
}

// Each reply is written by the shared writer, read through parse_reply and written again. Equal
// lines show the desktop keeps every field the service writes.
TEST(PipeRecords, EveryReplyTheServiceWritesReadsBackEqual) {
  // An active state with timer 1500 and a full lesson. The idle state in the list covers the empty
  // string, the empty list, zero and no lesson.
  response::EnforcementState enforcing{true, "blocklist", {"chrome.exe"}, true, 1500, lesson_state()};
  response::Decisions decisions;
  // The keys are inserted as b, then a. The test only needs the read-back line to match the first
  // written line, whatever order the writer picks.
  decisions.auto_join = {{"b", false}, {"a", true}};
  // Both shapes of LessonRef: only a session_id, or a schedule_id with its start time.
  decisions.skipped = {{std::nullopt, std::nullopt, "live-1"}, {"r", "2026-09-01T08:00:00Z", std::nullopt}};
  // The list includes boundary values: the largest u32 timer (4294967295), non-ASCII text, a
  // Windows path with backslashes, a Health with and without browsers, and a Lesson holding a
  // default JSON value.
  const std::vector<records::IpcResponse> replies = {
      response::Success{{"Blocklist aktiviert"}},
      response::Error{{"Während einer Lektion gelten die Regeln der Lehrperson."}},
      response::AppList{{std::vector<records::DetectedApp>{{"msedge.exe", "Microsoft Edge", std::nullopt},
                                                           {"w.exe", "Word", R"(C:\W\w.exe)"}}}},
      response::Pong{},
      response::WebRules{true, "blocklist", {"a.ch", "b.example"}},
      response::SessionStatus{true, 4294967295u, true},
      response::EnforcementState{false, "", {}, false, 0, std::nullopt},
      enforcing,
      response::Health{"gap", {{"chrome.exe", "gap"}, {"msedge.exe", "protected"}}},
      response::Health{"unknown", {}},
      response::Account{true, false},
      response::Plan{std::nullopt, std::nullopt},
      response::Plan{*json::parse(R"({"schema_version":1,"classes":[]})"), "Netzwerkfehler"},
      decisions,
      response::Lesson{json::Value()},
  };
  for (const auto& reply : replies) {
    const std::string line = json::to_string(reply);
    EXPECT_EQ(read_back(line), line);
  }
}

// Each row pairs an accepted input with its normal written form. The rows cover a unit variant
// written bare or as null, whitespace around the line, and Health without browsers read as [].
// They also cover missing optionals written as null, unknown fields dropped, object keys sorted,
// and structs given as arrays.
TEST(PipeRecords, AcceptedFormsAndDefaults) {
  struct Row {
    std::string text;
    std::string normal;
  };
  const Row rows[] = {
      {R"("Pong")", R"("Pong")"},
      {R"({"Pong":null})", R"("Pong")"},
      {"{ \"Success\" : \"OK\" }  \t\r\n", R"({"Success":"OK"})"},
      {R"({"Health":{"extension":"active"}})", R"({"Health":{"extension":"active","browsers":[]}})"},
      {R"({"Health":["active"]})", R"({"Health":{"extension":"active","browsers":[]}})"},
      {R"({"EnforcementState":{"active":false,"mode":"","app_list":[],"web_blocking":false,"timer_remaining":4294967295}})",
       R"({"EnforcementState":{"active":false,"mode":"","app_list":[],"web_blocking":false,"timer_remaining":4294967295,"lesson":null}})"},
      {R"({"EnforcementState":{"lesson":{"student":"s","lesson":{},"ends_at":"e","auto":false,"profile":null},"active":true,"mode":"m","app_list":[],"web_blocking":false,"timer_remaining":1}})",
       R"({"EnforcementState":{"active":true,"mode":"m","app_list":[],"web_blocking":false,"timer_remaining":1,"lesson":{"student":"s","lesson":{"schedule_id":null,"scheduled_start_at":null,"session_id":null},"class_id":null,"starts_at":null,"ends_at":"e","auto":false,"profile":null}}})"},
      {R"({"Plan":{}})", R"({"Plan":{"snapshot":null,"error":null}})"},
      {R"({"Account":{"extra":[{"deep":[1,{"x":null}]}],"same_token":true,"registered":false}})",
       R"({"Account":{"registered":false,"same_token":true}})"},
      {R"({"Lesson":{"profile":{"z":1,"a":{"y":2,"b":3}}}})",
       R"({"Lesson":{"profile":{"a":{"b":3,"y":2},"z":1}}})"},
      {R"({"AppList":[{"exe":"a.exe","name":"A","icon_source":null},["b.exe","B","C:\\b.exe"]]})",
       R"({"AppList":[{"exe":"a.exe","name":"A"},{"exe":"b.exe","name":"B","icon_source":"C:\\b.exe"}]})"},
  };
  // The input is streamed with a failure so the row that failed is named.
  for (const auto& row : rows) EXPECT_EQ(read_back(row.text), row.normal) << row.text;
}

// Failures must carry the reader's exact texts, including its position. Only the bare-string forms
// of data variants have no position.
TEST(PipeRecords, BadRepliesGiveTheReadersTexts) {
  struct Row {
    std::string text;
    std::string error;
  };
  // Columns count the bytes read before the error. The empty line fails at column 0, and three
  // spaces fail at column 3. An array-form SessionStatus needs exactly 3 elements, so 2 fails on
  // length and 4 fails as trailing characters.
  const Row rows[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[]", "expected value at line 1 column 1"},
      {"\"Success\"", "invalid type: unit variant, expected newtype variant"},
      {"\"AppList\"", "invalid type: unit variant, expected newtype variant"},
      {"\"EnforcementState\"", "invalid type: unit variant, expected struct variant"},
      {"\"Nope\"", "unknown variant `Nope`, expected " + kVariantList + " at line 1 column 6"},
      {R"({"success":"x"})", "unknown variant `success`, expected " + kVariantList + " at line 1 column 10"},
      {R"({"Success" "x"})", "expected `:` at line 1 column 12"},
      {R"({"Success":"x","Error":"y"})", "expected value at line 1 column 14"},
      {R"({"Success":"x")", "EOF while parsing an object at line 1 column 14"},
      {R"({"Success":1})", "invalid type: integer `1`, expected a string at line 1 column 12"},
      {R"({"Pong":{}})", "invalid type: map, expected unit at line 1 column 8"},
      {R"({"Pong":0})", "invalid type: integer `0`, expected unit at line 1 column 9"},
      {R"("Pong" x)", "trailing characters at line 1 column 8"},
      {R"({"Health":{"browsers":[]}})", "missing field `extension` at line 1 column 25"},
      {R"({"Health":{"extension":"a","extension":"b"}})", "duplicate field `extension` at line 1 column 38"},
      {R"({"EnforcementState":{"active":true,"mode":"m","app_list":[],"web_blocking":false}})",
       "missing field `timer_remaining` at line 1 column 81"},
      {R"({"EnforcementState":{"active":true,"mode":"m","app_list":[],"web_blocking":false,"timer_remaining":1,"lesson":{"student":"s","lesson":{},"ends_at":"e","auto":false}}})",
       "missing field `profile` at line 1 column 164"},
      {R"({"SessionStatus":{"active":true,"timer_remaining":-1,"was_restarted":false}})",
       "invalid value: integer `-1`, expected u32 at line 1 column 52"},
      {R"({"SessionStatus":{"active":true,"timer_remaining":4294967296,"was_restarted":false}})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 60"},
      {R"({"SessionStatus":{"active":true,"timer_remaining":1.5,"was_restarted":false}})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 53"},
      {R"({"SessionStatus":[true,1]})",
       "invalid length 2, expected struct variant IpcResponse::SessionStatus with 3 elements at line 1 "
       "column 25"},
      {R"({"SessionStatus":[true,1,false,0]})", "trailing characters at line 1 column 32"},
      {R"({"EnforcementState":[true,"m",[],false,1]})",
       "invalid length 5, expected struct variant IpcResponse::EnforcementState with 6 elements at line 1 "
       "column 41"},
      {R"({"Account":{"registered":null,"same_token":true}})",
       "invalid type: null, expected a boolean at line 1 column 29"},
      {R"({"Decisions":{"auto_join":{"c":1},"skipped":[]}})",
       "invalid type: integer `1`, expected a boolean at line 1 column 32"},
  };
  // The expected text gets the same "error: " prefix that read_back adds.
  for (const auto& row : rows) EXPECT_EQ(read_back(row.text), "error: " + row.error) << row.text;
}

TEST(PipeRecords, NestingIsLimited) {
  // Builds a Plan reply whose snapshot is LEVELS empty arrays nested inside each other.
  auto plan = [](int levels) {
    return R"({"Plan":{"snapshot":)" + std::string(levels, '[') + std::string(levels, ']') +
           R"(,"error":null}})";
  };
  // The reply object and the payload take two levels; opening the 128th level fails.
  EXPECT_EQ(read_back(plan(125)), plan(125));
  // Only the first 33 characters are compared. The test therefore holds whatever position the
  // reader appends to the message.
  EXPECT_EQ(read_back(plan(126)).substr(0, 33), "error: recursion limit exceeded a");
}

// Requests go through json::to_string as they are. A unit command is a bare string, an empty
// optional is written as null, and an empty map as {}.
TEST(PipeRecords, RequestsAreWrittenCompactWithEveryField) {
  command::LessonSettings settings;
  settings.student = "s";
  // The keys are inserted b, then a, but the expected line lists a first, so the map is written in
  // key order.
  settings.auto_join["b"] = true;
  settings.auto_join["a"] = false;
  command::LessonSettings empty;
  empty.student = "s";
  struct Row {
    records::IpcCommand request;
    std::string line;
  };
  const Row rows[] = {
      {command::Heartbeat{}, "\"Heartbeat\""},
      {command::RegisterAccount{"t", std::nullopt},
       R"({"RegisterAccount":{"access_token":"t","device_token":null}})"},
      {empty, R"({"LessonSettings":{"student":"s","auto_join":{},"signed_in":null}})"},
      {settings, R"({"LessonSettings":{"student":"s","auto_join":{"a":false,"b":true},"signed_in":null}})"},
      {command::LessonJoinPlanned{"s", {"r", "2026-09-01T08:00:00Z", std::nullopt}},
       R"({"LessonJoinPlanned":{"student":"s","lesson":{"schedule_id":"r","scheduled_start_at":"2026-09-01T08:00:00Z","session_id":null}}})"},
      {command::StartBlocklistMode{{"Quote\"Back\\Tab\tü/\x01"}, 1500, "timer"},
       "{\"StartBlocklistMode\":{\"blocked_apps\":[\"Quote\\\"Back\\\\Tab\\tü/"
       "\\u0001\"],\"timer_seconds\":1500,"
       "\"lock_type\":\"timer\"}}"},
  };
  for (const auto& row : rows) EXPECT_EQ(json::to_string(row.request), row.line);
}

// The page gets lesson data as JSON. An empty optional becomes null, an empty list becomes [], and
// a LessonRef writes all three fields even when they are null.
TEST(PipeRecords, LessonConversionsForThePage) {
  EXPECT_EQ(json::to_string(std::optional<records::LessonState>()), "null");
  EXPECT_EQ(
      json::to_string(std::optional<records::LessonState>(lesson_state())),
      R"({"student":"5f0c","lesson":{"schedule_id":"rule-1","scheduled_start_at":"2026-09-01T08:00:00Z","session_id":null},)"
      R"("class_id":null,"starts_at":"2026-09-01T08:00:00Z","ends_at":"2026-09-01T08:45:00Z","auto":true,)"
      R"("profile":{"id":"p1","web_mode":"allowlist"}})");
  EXPECT_EQ(json::to_string(json::to_value(std::vector<records::LessonRef>{})), "[]");
  EXPECT_EQ(json::to_string(json::to_value(std::vector<records::LessonRef>{{std::nullopt, std::nullopt, "x"},
                                                                           {"r", "t", std::nullopt}})),
            R"([{"schedule_id":null,"scheduled_start_at":null,"session_id":"x"},)"
            R"({"schedule_id":"r","scheduled_start_at":"t","session_id":null}])");
}

// Unit variants print as their name and newtype variants with parentheses. Struct variants print
// with braces and field: value pairs, optionals as Some/None, and JSON profiles as compact text
// with sorted keys.
TEST(PipeRecords, DebugTextNamesTheVariantOnOneLine) {
  // The quotes and the newline in the message are escaped, so the log entry stays on one line.
  EXPECT_EQ(debug_text(response::Error{{"Nur \"die\" App\n"}}), R"(Error("Nur \"die\" App\n"))");
  EXPECT_EQ(debug_text(response::Pong{}), "Pong");
  EXPECT_EQ(debug_text(response::SessionStatus{true, 5, false}),
            "SessionStatus { active: true, timer_remaining: 5, was_restarted: false }");
  // reply::Health is the desktop's own type, yet it prints as Health. Nested records print under
  // their own type name, such as BrowserHealth.
  EXPECT_EQ(debug_text(reply::Health{{"gap", {{"chrome.exe", "gap"}}}}),
            R"(Health { extension: "gap", browsers: [BrowserHealth { exe: "chrome.exe", status: "gap" }] })");
  EXPECT_EQ(
      debug_text(response::EnforcementState{true, "allowlist", {"a.exe"}, false, 9, lesson_state()}),
      R"(EnforcementState { active: true, mode: "allowlist", app_list: ["a.exe"], web_blocking: false, )"
      R"(timer_remaining: 9, lesson: Some(LessonState { student: "5f0c", lesson: LessonRef { schedule_id: )"
      R"(Some("rule-1"), scheduled_start_at: Some("2026-09-01T08:00:00Z"), session_id: None }, class_id: None, )"
      R"(starts_at: Some("2026-09-01T08:00:00Z"), ends_at: "2026-09-01T08:45:00Z", auto: true, profile: )"
      R"({"id":"p1","web_mode":"allowlist"} }) })");
  EXPECT_EQ(debug_text(response::AppList{{std::vector<records::DetectedApp>{{"a.exe", "A", std::nullopt}}}}),
            R"(AppList([DetectedApp { exe: "a.exe", name: "A", icon_source: None }]))");
  // Maps print as {"key": value}, with a space after the colon, unlike the compact JSON form.
  EXPECT_EQ(debug_text(response::Decisions{{{"c", true}}, {}}),
            R"(Decisions { auto_join: {"c": true}, skipped: [] })");
}

}  // namespace
}  // namespace vantoro::desktop
