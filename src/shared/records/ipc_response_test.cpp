/*
 * Checks the exact JSON line written for each reply kind, and that reading the line back gives an
 * equal value. It then checks what the reader accepts and the exact error messages it gives. The
 * write table fixes the wire form byte for byte: the tags, the member order, null for absent
 * optionals, string escaping, and object and map keys in byte order. The reader tests show that
 * struct variants read from the object or the array form, that unknown members are skipped, and
 * that null reads as an absent optional.
 */
#include "shared/records/ipc_response.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantoro::records {
namespace {

using namespace response;

// Sets only session_id in the lesson reference and gives the profile keys out of byte order, so
// the write check shows both the nulls and the reordering.
LessonState sample_lesson() {
  LessonState state;
  state.student = "stu";
  state.lesson = LessonRef{std::nullopt, std::nullopt, "live-1"};
  state.ends_at = "2026-03-02T09:00:00.000Z";
  state.automatic = true;
  // Dereferences the parse result directly, so the test relies on this literal parsing.
  state.profile = *json::parse(R"({"name":"Mathe","apps":{"mode":"allowlist","list":["a.exe"]},"Z":1})");
  return state;
}

// One reply paired with the one line it must be written as.
struct WriteCase {
  IpcResponse reply;
  std::string line;
};

TEST(IpcResponseTest, WritesTheExactReplyLines) {
  const WriteCase cases[] = {
      {Pong{}, R"("Pong")"},
      {Success{{"Blocklist aktiviert"}}, R"({"Success":"Blocklist aktiviert"})"},
      {Error{{"Nur die Vantoro-App darf das melden."}},
       R"({"Error":"Nur die Vantoro-App darf das melden."})"},
      {SessionStatus{true, 1500, false},
       R"({"SessionStatus":{"active":true,"timer_remaining":1500,"was_restarted":false}})"},
      {WebRules{true, "blocklist", {}}, R"({"WebRules":{"active":true,"mode":"blocklist","domains":[]}})"},
      {EnforcementState{true, "blocklist", {"msedge.exe"}, false, 1500, std::nullopt},
       R"({"EnforcementState":{"active":true,"mode":"blocklist","app_list":["msedge.exe"],"web_blocking":false,)"
       R"("timer_remaining":1500,"lesson":null}})"},
      {Health{"active", {BrowserHealth{"msedge.exe", "protected"}}},
       R"({"Health":{"extension":"active","browsers":[{"exe":"msedge.exe","status":"protected"}]}})"},
      {Account{true, true}, R"({"Account":{"registered":true,"same_token":true}})"},
      {Plan{std::nullopt, std::nullopt}, R"({"Plan":{"snapshot":null,"error":null}})"},
      {Decisions{{}, {}}, R"({"Decisions":{"auto_join":{},"skipped":[]}})"},
      {AppList{{{DetectedApp{"msedge.exe", "Microsoft Edge", std::nullopt}}}},
       R"({"AppList":[{"exe":"msedge.exe","name":"Microsoft Edge"}]})"},
      {AppList{{{DetectedApp{"a.exe", "A", "C:\\a.exe"}}}},
       R"({"AppList":[{"exe":"a.exe","name":"A","icon_source":"C:\\a.exe"}]})"},
      {AppList{}, R"({"AppList":[]})"},
      {Health{"missing", {}}, R"({"Health":{"extension":"missing","browsers":[]}})"},
      {SessionStatus{false, 4294967295u, true},
       R"({"SessionStatus":{"active":false,"timer_remaining":4294967295,"was_restarted":true}})"},
      {Error{{"a\"b\\c\td\ne\x01"
              "f\xC3\xBC/\x7F"}},
       "{\"Error\":\"a\\\"b\\\\c\\td\\ne\\u0001f\xC3\xBC/\x7F\"}"},
      {Decisions{{{"b", true}, {"B", false}, {"a", true}}, {LessonRef{"r", "t", std::nullopt}}},
       R"({"Decisions":{"auto_join":{"B":false,"a":true,"b":true},"skipped":[{"schedule_id":"r",)"
       R"("scheduled_start_at":"t","session_id":null}]}})"},
      {Lesson{*json::parse(R"({"b":{"y":1,"x":2.5},"a":[{"d":null,"c":-1}]})")},
       R"({"Lesson":{"profile":{"a":[{"c":-1,"d":null}],"b":{"x":2.5,"y":1}}}})"},
      {Plan{*json::parse(R"({"z":1,"a":true})"), "Zeitüberschreitung"},
       R"({"Plan":{"snapshot":{"a":true,"z":1},"error":"Zeitüberschreitung"}})"},
  };
  for (const auto& c : cases) {
    // The written text must match byte for byte before the line is read back.
    EXPECT_EQ(json::to_string(c.reply), c.line);
    auto back = json::from_text<IpcResponse>(c.line);
    // ASSERT stops the test here, so a failed read is never dereferenced below.
    ASSERT_TRUE(back.ok()) << c.line << ": " << back.message();
    // Uses the defaulted operator== through the variant, so every member must survive the round
    // trip.
    EXPECT_EQ(*back, c.reply) << c.line;
  }
}

// Checks that the whole nested LessonState is written: LessonRef as three members with nulls,
// unset optionals as null, and the profile reordered to "Z", "apps", "name".
TEST(IpcResponseTest, EnforcementStateCarriesTheWholeLessonState) {
  EnforcementState state{true, "allowlist", {}, true, 60, sample_lesson()};
  EXPECT_EQ(
      json::to_string(IpcResponse(state)),
      R"({"EnforcementState":{"active":true,"mode":"allowlist","app_list":[],"web_blocking":true,)"
      R"("timer_remaining":60,"lesson":{"student":"stu","lesson":{"schedule_id":null,"scheduled_start_at":null,)"
      R"("session_id":"live-1"},"class_id":null,"starts_at":null,"ends_at":"2026-03-02T09:00:00.000Z",)"
      R"("auto":true,"profile":{"Z":1,"apps":{"list":["a.exe"],"mode":"allowlist"},"name":"Mathe"}}}})");
  // Round-trips the reply and the standalone LessonState to equal values.
  EXPECT_EQ(*json::from_text<IpcResponse>(json::to_string(IpcResponse(state))), IpcResponse(state));
  EXPECT_EQ(*json::from_text<LessonState>(json::to_string(sample_lesson())), sample_lesson());
}

// DetectedApp leaves out an absent icon_source, while a default LessonRef writes all three members
// as null.
TEST(IpcResponseTest, PayloadWriters) {
  EXPECT_EQ(json::to_string(BrowserHealth{"chrome.exe", "missing"}),
            R"({"exe":"chrome.exe","status":"missing"})");
  EXPECT_EQ(json::to_string(DetectedApp{"a.exe", "A", std::nullopt}), R"({"exe":"a.exe","name":"A"})");
  EXPECT_EQ(json::to_string(LessonRef{}),
            R"({"schedule_id":null,"scheduled_start_at":null,"session_id":null})");
}

TEST(IpcResponseTest, ClientsReadRepliesByTheSameRules) {
  // The null-valued object form of a unit variant reads the same as the bare string.
  EXPECT_EQ(*json::from_text<IpcResponse>(R"({"Pong":null})"), IpcResponse(Pong{}));
  // Array form: elements are taken by position in Record field order (active, mode, domains).
  EXPECT_EQ(*json::from_text<IpcResponse>(R"({"WebRules":[true,"allowlist",["a.ch"]]})"),
            IpcResponse(WebRules{true, "allowlist", {"a.ch"}}));
  // Members may come in any order, and the unknown member "extra" is skipped along with its nested
  // value.
  EXPECT_EQ(*json::from_text<IpcResponse>(
                R"({"WebRules":{"domains":[],"extra":{"x":[1]},"mode":"m","active":false}})"),
            IpcResponse(WebRules{false, "m", {}}));
  EXPECT_EQ(*json::from_text<DetectedApp>(R"({"exe":"a","name":"b","icon_source":null})"),
            (DetectedApp{"a", "b", std::nullopt}));
  // Each message includes a line and column; the unknown-variant message lists the tags in
  // IpcResponse order, so reordering the variant changes it.
  const std::pair<std::string, std::string> failures[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"("Ping")",
       "unknown variant `Ping`, expected one of `Success`, `Error`, `AppList`, `Pong`, `WebRules`, "
       "`SessionStatus`, "
       "`EnforcementState`, `Health`, `Account`, `Plan`, `Decisions`, `Lesson` at line 1 column 6"},
      {R"("Success")", "invalid type: unit variant, expected newtype variant at line 1 column 9"},
      {R"({"Lesson":[]})",
       "invalid length 0, expected struct variant IpcResponse::Lesson with 1 element at line 1 column 12"},
      {R"({"Account":{"registered":true}})", "missing field `same_token` at line 1 column 30"},
      {R"({"Health":{"extension":"x","browsers":[{"exe":"a"}]}})",
       "missing field `status` at line 1 column 50"},
      {R"({"AppList":[["a"]]})",
       "invalid length 1, expected struct DetectedApp with 3 elements at line 1 column 17"},
      {R"({"EnforcementState":[true,"m",[],false,1,{"student":"s"}]})",
       "missing field `lesson` at line 1 column 56"},
  };
  for (const auto& [line, message] : failures) {
    auto reply = json::from_text<IpcResponse>(line);
    // Must fail; the message is then compared as exact text.
    ASSERT_FALSE(reply.ok()) << line;
    EXPECT_EQ(reply.message(), message) << line;
  }
}

}  // namespace
}  // namespace vantoro::records
