// The bridge's reading of the service's reply line and its writing of the reply for the browser: every table
// row is one reply line as the service might send it and the exact text the browser then receives.
#include "bridge/codec.h"

#include <gtest/gtest.h>

namespace vantoro::bridge {
namespace {

// What the browser receives for a reply line from the pipe.
std::string relayed(std::string_view line) {
  // The full path of one reply line through the bridge: decode, then encode. An encoding failure
  // is turned into text so that the row fails with a readable message instead of the test
  // stopping.
  auto text = encode_response(response_for_line(line));
  return text.ok() ? *text : "unencodable: " + text.message();
}

// The browser's text for the bridge's own Error reply with MESSAGE.
std::string error_reply(std::string_view message) {
  // Builds the browser text expected for the bridge's own Error reply. Only quotes and backslashes
  // are escaped, which is all the messages in these tables need.
  std::string out = "{\"Error\":\"";
  for (char c : message) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"}";
}

// One table row: a reply line from the service and the exact text the browser must then receive.
struct Row {
  std::string line;
  std::string browser;
};

void expect_rows(const std::vector<Row>& rows) {
  for (const auto& row : rows) EXPECT_EQ(relayed(row.line), row.browser) << "reply line: " << row.line;
}

// An error row whose position is left to the reader: only the message before the position is fixed.
void expect_error_prefix(std::string_view line, std::string_view message) {
  const std::string got = relayed(line);
  const std::string want = error_reply(std::string(message) + " at line 1 column ");
  EXPECT_EQ(got.substr(0, want.size() - 2), want.substr(0, want.size() - 2)) << "reply line: " << line;
}

// Gives LEVELS opening brackets, then INNER, then as many closing ones; nested(2, "x") is "[[x]]".
std::string nested(int levels, std::string_view inner = "") {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

// The reader lists all twelve variant names in this order in every unknown-variant message.
const std::string kVariantList =
    "one of `Success`, `Error`, `AppList`, `Pong`, `WebRules`, `SessionStatus`, `EnforcementState`, "
    "`Health`, "
    "`Account`, `Plan`, `Decisions`, `Lesson`";

TEST(Codec, RequestIsTheBareVariantName) { EXPECT_EQ(encode_request(), "\"GetWebRules\""); }

// Every line here is already in normal form and must come out byte for byte. Together they cover
// all twelve variants, including a timer at the u32 maximum of 4294967295 and an icon_source that
// is kept because it is a string.
TEST(Codec, EveryVariantInTheServicesOwnFormPassesUnchanged) {
  const std::string lines[] = {
      R"({"Success":"Blocklist aktiviert"})",
      R"({"Error":"Nur die Vantoro-App darf das melden."})",
      R"({"AppList":[{"exe":"msedge.exe","name":"Microsoft Edge"},{"exe":"w.exe","name":"Word","icon_source":"C:\\W\\w.exe"}]})",
      R"("Pong")",
      R"({"WebRules":{"active":true,"mode":"blocklist","domains":["a.ch","b.example"]}})",
      R"({"WebRules":{"active":false,"mode":"allowlist","domains":[]}})",
      R"({"SessionStatus":{"active":true,"timer_remaining":4294967295,"was_restarted":false}})",
      R"({"EnforcementState":{"active":true,"mode":"blocklist","app_list":["msedge.exe"],"web_blocking":false,"timer_remaining":1500,"lesson":null}})",
      R"({"EnforcementState":{"active":true,"mode":"allowlist","app_list":[],"web_blocking":true,"timer_remaining":0,"lesson":{"student":"s","lesson":{"schedule_id":"r","scheduled_start_at":"2026-09-01T08:00:00Z","session_id":null},"class_id":null,"starts_at":"2026-09-01T08:00:00Z","ends_at":"2026-09-01T08:45:00Z","auto":true,"profile":{"id":"p","web_allowed":["x.ch"]}}}})",
      R"({"Health":{"extension":"active","browsers":[{"exe":"msedge.exe","status":"protected"}]}})",
      R"({"Account":{"registered":true,"same_token":false}})",
      R"({"Plan":{"snapshot":null,"error":null}})",
      R"({"Plan":{"snapshot":{"classes":[{"id":"c"}],"generated_at":"2026-09-01T07:00:00Z"},"error":"Netzwerkfehler"}})",
      R"({"Decisions":{"auto_join":{"A":false,"a":true},"skipped":[{"schedule_id":null,"scheduled_start_at":null,"session_id":"x"}]}})",
      R"({"Lesson":{"profile":null}})",
  };
  for (const auto& line : lines) EXPECT_EQ(relayed(line), line);
}

TEST(Codec, OtherAcceptedFormsComeOutInTheNormalForm) {
  // A variant without content written as {"Pong":null} comes out as its bare name. Records may
  // also arrive as arrays in field order, with members in any order, with escaped keys or with
  // deep unknown members, which are dropped. Missing optional fields get their defaults, and a
  // null icon_source is dropped. In free maps a repeated key keeps its last value and keys are
  // sorted by bytes, so B comes before a, ab and b.
  expect_rows({
      {R"({"Pong":null})", R"("Pong")"},
      {" \t{ \"Pong\" : null }\r\n", R"("Pong")"},
      {"\"Pong\"\xC2\xA0", R"("Pong")"},  // the line's ends are trimmed of every Unicode space
      {"\xE3\x80\x80\"Pong\"\n", R"("Pong")"},
      {R"({"WebRules":[true,"blocklist",["a.ch"]]})",
       R"({"WebRules":{"active":true,"mode":"blocklist","domains":["a.ch"]}})"},
      {R"({"WebRules":{"domains":[],"mode":"m","active":true,"extra":{"x":[1,{"y":null}]}}})",
       R"({"WebRules":{"active":true,"mode":"m","domains":[]}})"},
      {R"({"WebRules":{"\u0061ctive":true,"mode":"m","domains":[]}})",
       R"({"WebRules":{"active":true,"mode":"m","domains":[]}})"},
      {R"({"WebRules":{"x":)" + nested(300) + R"(,"active":true,"mode":"m","domains":[]}})",
       R"({"WebRules":{"active":true,"mode":"m","domains":[]}})"},
      {R"({"Plan":{}})", R"({"Plan":{"snapshot":null,"error":null}})"},
      {R"({"Plan":[null,null]})", R"({"Plan":{"snapshot":null,"error":null}})"},
      {R"({"Health":{"extension":"ok"}})", R"({"Health":{"extension":"ok","browsers":[]}})"},
      {R"({"Health":["ok"]})", R"({"Health":{"extension":"ok","browsers":[]}})"},
      {R"({"Health":["ok",[["chrome.exe","missing"]]]})",
       R"({"Health":{"extension":"ok","browsers":[{"exe":"chrome.exe","status":"missing"}]}})"},
      {R"({"EnforcementState":[true,"blocklist",["a.exe"],false,5]})",
       R"({"EnforcementState":{"active":true,"mode":"blocklist","app_list":["a.exe"],"web_blocking":false,"timer_remaining":5,"lesson":null}})"},
      {R"({"EnforcementState":{"timer_remaining":5,"web_blocking":false,"app_list":[],"mode":"m","active":false}})",
       R"({"EnforcementState":{"active":false,"mode":"m","app_list":[],"web_blocking":false,"timer_remaining":5,"lesson":null}})"},
      {R"({"EnforcementState":[true,"m",[],true,1,["s",[null,null,"x"],null,null,"e",false,{"b":1,"a":2}]]})",
       R"({"EnforcementState":{"active":true,"mode":"m","app_list":[],"web_blocking":true,"timer_remaining":1,"lesson":{"student":"s","lesson":{"schedule_id":null,"scheduled_start_at":null,"session_id":"x"},"class_id":null,"starts_at":null,"ends_at":"e","auto":false,"profile":{"a":2,"b":1}}}})"},
      {R"({"EnforcementState":[true,"m",[],true,1,{"student":"s","lesson":{},"ends_at":"e","auto":true,"profile":[]}]})",
       R"({"EnforcementState":{"active":true,"mode":"m","app_list":[],"web_blocking":true,"timer_remaining":1,"lesson":{"student":"s","lesson":{"schedule_id":null,"scheduled_start_at":null,"session_id":null},"class_id":null,"starts_at":null,"ends_at":"e","auto":true,"profile":[]}}})"},
      {R"({"AppList":[["w.exe","Word"],{"name":"Edge","exe":"e.exe","icon_source":null}]})",
       R"({"AppList":[{"exe":"w.exe","name":"Word"},{"exe":"e.exe","name":"Edge"}]})"},
      {R"({"Decisions":{"skipped":[],"auto_join":{"b":true,"a":false,"B":true,"b":false,"ab":true}}})",
       R"({"Decisions":{"auto_join":{"B":true,"a":false,"ab":true,"b":false},"skipped":[]}})"},
      {R"({"Lesson":{"profile":{"name":"n","id":"i","z":{"y":1,"x":1,"x":2}}}})",
       R"({"Lesson":{"profile":{"id":"i","name":"n","z":{"x":2,"y":1}}}})"},
      {R"({"Lesson":[5]})", R"({"Lesson":{"profile":5}})"},
      {R"({"Account":[true,true]})", R"({"Account":{"registered":true,"same_token":true}})"},
      {R"({"SessionStatus":[false,0,true]})",
       R"({"SessionStatus":{"active":false,"timer_remaining":0,"was_restarted":true}})"},
  });
}

// Numbers inside free JSON keep their kind. Integers stay integers up to the u64 maximum and down
// to the i64 minimum, and one step beyond either becomes a float. A float always shows a fraction
// or an exponent, so 1e2 becomes 100.0 and -0 becomes -0.0. The rows show a switch to exponent
// form at 1e16 and at 0.000001, while 0.00001 keeps its decimal form.
TEST(Codec, NumbersInsideJsonValuesKeepTheirKindAndShortestForm) {
  const std::pair<std::string, std::string> numbers[] = {
      {"5", "5"},
      {"-3", "-3"},
      {"2.50", "2.5"},
      {"1e2", "100.0"},
      {"1e16", "1e+16"},
      {"9999999999999998", "9999999999999998"},
      {"9999999999999998.0", "9999999999999998.0"},
      {"0.000001", "1e-6"},
      {"0.00001", "0.00001"},
      {"2.5e-7", "2.5e-7"},
      {"0.5", "0.5"},
      {"0", "0"},
      {"0.0", "0.0"},
      {"-0", "-0.0"},
      {"-0.0", "-0.0"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e+18"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"5e-324", "5e-324"},
      {"123456.789e3", "123456789.0"},
  };
  for (const auto& [in, out] : numbers) {
    // Each number is placed as the only element of an array inside the free profile value, so no
    // field type limits it.
    const std::string head = R"({"Lesson":{"profile":[)";
    EXPECT_EQ(relayed(head + in + "]}}"), head + out + "]}}") << in;
  }
}

TEST(Codec, TextsAreEscapedMinimally) {
  expect_rows({
      {R"({"Success":"a\tb\nc\"d\\e\u001ff\u00e4g\u00C3"})",
       "{\"Success\":\"a\\tb\\nc\\\"d\\\\e\\u001ff\xC3\xA4g\xC3\x83\"}"},
      {R"({"Error":"\b\f\r\u0000\u001b\u007f\/ \ud83d\ude00"})",
       "{\"Error\":\"\\b\\f\\r\\u0000\\u001b\x7f/ \xF0\x9F\x98\x80\"}"},
      {"{\"Success\":\"Grüsse\"}", "{\"Success\":\"Grüsse\"}"},
  });
}

// Most messages end with a position; the bare names of variants that need content get none. Names
// are case-sensitive and are compared after unescaping, and an object variant must have exactly
// one member. In "Ping" the closing quote is the sixth character, hence column 6.
TEST(Codec, WorkedFailureExamples) {
  expect_rows({
      {"", error_reply("EOF while parsing a value at line 1 column 0")},
      {"   \n", error_reply("EOF while parsing a value at line 1 column 0")},
      {"Pong", error_reply("expected value at line 1 column 1")},
      {R"("Success")", error_reply("invalid type: unit variant, expected newtype variant")},
      {R"("Error")", error_reply("invalid type: unit variant, expected newtype variant")},
      {R"("AppList")", error_reply("invalid type: unit variant, expected newtype variant")},
      {R"("WebRules")", error_reply("invalid type: unit variant, expected struct variant")},
      {R"("Lesson")", error_reply("invalid type: unit variant, expected struct variant")},
      {R"("Ping")", error_reply("unknown variant `Ping`, expected " + kVariantList + " at line 1 column 6")},
      {R"("pong")", error_reply("unknown variant `pong`, expected " + kVariantList + " at line 1 column 6")},
      {R"({"P\u006fng2":null})",
       error_reply("unknown variant `Pong2`, expected " + kVariantList + " at line 1 column 13")},
      {"{}", error_reply("expected value at line 1 column 2")},
      {R"({"Pong":null,"Error":"x"})", error_reply("expected value at line 1 column 12")},
      {R"({"Pong":null)", error_reply("EOF while parsing an object at line 1 column 12")},
      {R"({"Pong":[]})", error_reply("invalid type: sequence, expected unit at line 1 column 8")},
      {R"({"Account":{"registered":true}})", error_reply("missing field `same_token` at line 1 column 30")},
      {R"({"Account":{"registered":true,"registered":false}})",
       error_reply("duplicate field `registered` at line 1 column 42")},
      {R"({"Lesson":{}})", error_reply("missing field `profile` at line 1 column 12")},
      {R"({"Plan":[null]})", error_reply("invalid length 1, expected struct variant IpcResponse::Plan with 2 "
                                         "elements at line 1 column 14")},
      {R"({"SessionStatus":[true,4294967296,false]})",
       error_reply("invalid value: integer `4294967296`, expected u32 at line 1 column 33")},
      {R"("Pong"})", error_reply("trailing characters at line 1 column 7")},
  });
}

// Field names are case-sensitive, so "Active" leaves active missing. A repeated record field is an
// error, unlike a repeated key in a free map. u32 takes 4294967295 but not 4294967296 or -1, and
// rejects any float, even 5.0. Array forms must have the exact length. In the last row, the
// missing field is reported before the trailing x is reached.
TEST(Codec, RecordFailures) {
  // The opening of a SessionStatus record, ended by each row with a different timer value.
  const std::string ss = R"({"SessionStatus":{"active":true,"timer_remaining":)";
  expect_rows({
      {R"({"WebRules":{"Active":true,"mode":"m","domains":[]}})",
       error_reply("missing field `active` at line 1 column 51")},
      {R"({"WebRules":{"domains":[]}})", error_reply("missing field `active` at line 1 column 26")},
      {R"({"Plan":{"error":null,"error":null}})", error_reply("duplicate field `error` at line 1 column 29")},
      {ss + "4294967295,\"was_restarted\":false}}",
       R"({"SessionStatus":{"active":true,"timer_remaining":4294967295,"was_restarted":false}})"},
      {ss + "4294967296}}",
       error_reply("invalid value: integer `4294967296`, expected u32 at line 1 column 60")},
      {ss + "-1}}", error_reply("invalid value: integer `-1`, expected u32 at line 1 column 52")},
      {ss + "5.0}}", error_reply("invalid type: floating point `5.0`, expected u32 at line 1 column 53")},
      {ss + "1e2}}", error_reply("invalid type: floating point `100.0`, expected u32 at line 1 column 53")},
      {ss + "-0}}", error_reply("invalid type: floating point `-0.0`, expected u32 at line 1 column 52")},
      {ss + "18446744073709551616}}",
       error_reply(
           "invalid type: floating point `1.8446744073709552e+19`, expected u32 at line 1 column 70")},
      {ss + "\"5\"}}", error_reply("invalid type: string \"5\", expected u32 at line 1 column 53")},
      {ss + "[]}}", error_reply("invalid type: sequence, expected u32 at line 1 column 50")},
      {R"({"WebRules":{"active":null,"mode":"m","domains":[]}})",
       error_reply("invalid type: null, expected a boolean at line 1 column 26")},
      {R"({"WebRules":{"active":"a\"b\\c\td\u0001"}})",
       error_reply(R"(invalid type: string "a\"b\\c\td\u{1}", expected a boolean at line 1 column 40)")},
      {R"({"WebRules":{"active":1}})",
       error_reply("invalid type: integer `1`, expected a boolean at line 1 column 23")},
      {R"({"WebRules":{"active":true,"mode":-5}})",
       error_reply("invalid type: integer `-5`, expected a string at line 1 column 36")},
      {R"({"WebRules":{"active":true,"mode":1.5}})",
       error_reply("invalid type: floating point `1.5`, expected a string at line 1 column 37")},
      {R"({"WebRules":{"active":true,"mode":"m","domains":"a"}})",
       error_reply("invalid type: string \"a\", expected a sequence at line 1 column 51")},
      {R"({"WebRules":{"active":true,"mode":"m","domains":[false]}})",
       error_reply("invalid type: boolean `false`, expected a string at line 1 column 54")},
      {R"({"Success":5})", error_reply("invalid type: integer `5`, expected a string at line 1 column 12")},
      {R"({"Success":null})", error_reply("invalid type: null, expected a string at line 1 column 15")},
      {R"({"AppList":{}})", error_reply("invalid type: map, expected a sequence at line 1 column 11")},
      {R"({"AppList":[5]})",
       error_reply("invalid type: integer `5`, expected struct DetectedApp at line 1 column 13")},
      {R"({"AppList":[["w.exe"]]})",
       error_reply("invalid length 1, expected struct DetectedApp with 3 elements at line 1 column 21")},
      {R"({"Decisions":{"auto_join":[],"skipped":[]}})",
       error_reply("invalid type: sequence, expected a map at line 1 column 26")},
      {R"({"Decisions":{"auto_join":{"a":1},"skipped":[]}})",
       error_reply("invalid type: integer `1`, expected a boolean at line 1 column 32")},
      {R"({"Decisions":{"auto_join":{},"skipped":[["s",null]]}})",
       error_reply("invalid length 2, expected struct LessonRef with 3 elements at line 1 column 50")},
      {R"({"Decisions":{"auto_join":{},"skipped":[7]}})",
       error_reply("invalid type: integer `7`, expected struct LessonRef at line 1 column 41")},
      {R"({"WebRules":"x"})",
       error_reply(
           "invalid type: string \"x\", expected struct variant IpcResponse::WebRules at line 1 column 15")},
      {R"({"SessionStatus":true})", error_reply("invalid type: boolean `true`, expected struct variant "
                                                "IpcResponse::SessionStatus at line 1 column 21")},
      {R"({"Health":null})",
       error_reply("invalid type: null, expected struct variant IpcResponse::Health at line 1 column 14")},
      {R"({"WebRules":[true,"m"]})",
       error_reply("invalid length 2, expected struct variant IpcResponse::WebRules with 3 elements at line "
                   "1 column 22")},
      {R"({"Lesson":[]})", error_reply("invalid length 0, expected struct variant IpcResponse::Lesson with 1 "
                                       "element at line 1 column 12")},
      {R"({"Health":[]})", error_reply("invalid length 0, expected struct variant IpcResponse::Health with 2 "
                                       "elements at line 1 column 12")},
      {R"({"Account":[true]})", error_reply("invalid length 1, expected struct variant IpcResponse::Account "
                                            "with 2 elements at line 1 column 17")},
      {R"({"SessionStatus":[]})",
       error_reply("invalid length 0, expected struct variant IpcResponse::SessionStatus with 3 elements at "
                   "line 1 column 19")},
      {R"({"Decisions":[{}]})", error_reply("invalid length 1, expected struct variant "
                                            "IpcResponse::Decisions with 2 elements at line 1 column 17")},
      {R"({"EnforcementState":[true]})",
       error_reply("invalid length 1, expected struct variant IpcResponse::EnforcementState with 6 elements "
                   "at line 1 column 26")},
      {R"({"EnforcementState":[true,"m",[],true,1,[]]})",
       error_reply("invalid length 0, expected struct LessonState with 7 elements at line 1 column 42")},
      {R"({"EnforcementState":[true,"m",[],true,1,5]})",
       error_reply("invalid type: integer `5`, expected struct LessonState at line 1 column 41")},
      {R"({"Health":["ok",[[]]]})",
       error_reply("invalid length 0, expected struct BrowserHealth with 2 elements at line 1 column 19")},
      {R"({"Health":["ok",[true]]})",
       error_reply("invalid type: boolean `true`, expected struct BrowserHealth at line 1 column 21")},
      {R"({"WebRules":[true,"m",[],1]})", error_reply("trailing characters at line 1 column 26")},
      {R"({"WebRules":[true,"m",[],]})", error_reply("trailing comma at line 1 column 26")},
      {R"({"WebRules":{"active":true,}})", error_reply("trailing comma at line 1 column 28")},
      {R"({"WebRules":{"x":[1 2],"active":true,"mode":"m","domains":[]}})",
       error_reply("expected `,` or `]` at line 1 column 21")},
      {R"({"WebRules":{"active":true,"mode":"m","domains":[]}} x)",
       error_reply("trailing characters at line 1 column 54")},
      {R"({"Account":{"registered":true}}x)", error_reply("missing field `same_token` at line 1 column 30")},
  });
}

// The member name of an object variant must be a string, and the whole line must be a string or an
// object; [], null and 5 fail at once.
TEST(Codec, VariantIdentifierMustBeAString) {
  expect_rows({
      {R"({5:1})", error_reply("invalid type: integer `5`, expected variant identifier at line 1 column 2")},
      {R"({null:1})", error_reply("invalid type: null, expected variant identifier at line 1 column 5")},
      {R"({[]:1})", error_reply("invalid type: sequence, expected variant identifier at line 1 column 1")},
      {R"({"Pong" null})", error_reply("expected `:` at line 1 column 9")},
      {R"({"Pong")", error_reply("EOF while parsing an object at line 1 column 7")},
      {R"({)", error_reply("EOF while parsing a value at line 1 column 1")},
      {R"({}})", error_reply("expected value at line 1 column 2")},
      {R"([])", error_reply("expected value at line 1 column 1")},
      {R"(null)", error_reply("expected value at line 1 column 1")},
      {R"(5)", error_reply("expected value at line 1 column 1")},
      {R"({"Pong":null,})", error_reply("expected value at line 1 column 12")},
      {R"({"Pong":null x)", error_reply("expected value at line 1 column 13")},
      {R"({"Pong":true})", error_reply("invalid type: boolean `true`, expected unit at line 1 column 12")},
      {"{\"Pong\":\xC2\xA0null}", error_reply("expected value at line 1 column 9")},
  });
}

TEST(Codec, SyntaxFailures) {
  expect_rows({
      {R"({"Pong":nul})", error_reply("expected ident at line 1 column 12")},
      {R"({"Pong":nul)", error_reply("EOF while parsing a value at line 1 column 11")},
      {R"({"Pong":Null})", error_reply("expected value at line 1 column 9")},
      {R"({"AppList":[)", error_reply("EOF while parsing a list at line 1 column 12")},
      {R"({"Success":"abc)", error_reply("EOF while parsing a string at line 1 column 15")},
      {R"({"WebRules":[true "m",[]]})", error_reply("expected `,` or `]` at line 1 column 19")},
      {R"({"WebRules":{"active":true "mode":"m"}})", error_reply("expected `,` or `}` at line 1 column 28")},
      {R"({"WebRules":{active:true}})", error_reply("key must be a string at line 1 column 14")},
      {R"({"Lesson":{"profile":{"a":1,2:3}}})", error_reply("key must be a string at line 1 column 29")},
      {"{\"Success\":\"a\tb\"}",
       error_reply("control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14")},
  });
  // For these errors only the message is fixed and the position is left to the reader.
  expect_error_prefix(R"({"Success":"\q"})", "invalid escape");
  expect_error_prefix(R"({"Success":"\u12"})", "invalid escape");
  expect_error_prefix(R"({"Lesson":{"profile":01}})", "invalid number");
  expect_error_prefix(R"({"Lesson":{"profile":1.}})", "invalid number");
  expect_error_prefix(R"({"Lesson":{"profile":-}})", "invalid number");
  // 1e400 does not fit in a double, so it is out of range rather than rounded.
  expect_error_prefix(R"({"Lesson":{"profile":1e400}})", "number out of range");
  expect_error_prefix(R"({"Success":"\ud800\u0041"})", "lone leading surrogate in hex escape");
  expect_error_prefix(R"({"Success":"\udc00"})", "lone leading surrogate in hex escape");
  expect_error_prefix(R"({"Success":"\ud800x"})", "unexpected end of hex escape");
}

// The prefix {"Lesson":{"profile": is 21 characters, so the 126th bracket is at column 147. Levels
// 1 to 125 pass, and at 126 the reader stops at that bracket, which is why 1000 levels give the
// same column.
TEST(Codec, NestingLimitCountsOnlyLevelsReadIntoTheRecord) {
  const std::string lesson = R"({"Lesson":{"profile":)";
  EXPECT_EQ(relayed(lesson + nested(125) + "}}"), lesson + nested(125) + "}}");
  EXPECT_EQ(relayed(lesson + nested(126) + "}}"),
            error_reply("recursion limit exceeded at line 1 column 147"));
  EXPECT_EQ(relayed(lesson + nested(1000) + "}}"),
            error_reply("recursion limit exceeded at line 1 column 147"));
  // The value of an unknown member does not count, however deep.
  EXPECT_EQ(relayed(R"({"Lesson":{"x":)" + nested(100000) + R"(,"profile":1}})"),
            R"({"Lesson":{"profile":1}})");
  // An unknown member is skipped at any depth but is still checked. In {"Lesson":{"x": (15
  // characters) the 100000 brackets end at column 100015, so the "2" after "1 " stands at column
  // 100018.
  EXPECT_EQ(relayed(R"({"Lesson":{"x":)" + nested(100000, "1 2") + R"(,"profile":1}})"),
            error_reply("expected `,` or `]` at line 1 column 100018"));
}

}  // namespace
}  // namespace vantoro::bridge
