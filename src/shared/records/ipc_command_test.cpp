/*
 * Pins the pipe request format: which lines read to which IpcCommand, the exact error message and
 * column for each refused line, the nesting limit, the tag helpers, and the write-read round trip
 * for every alternative. Cases are tables of a line plus the expected value or message, walked in
 * one loop per test, so a new case needs only a new row.
 */
#include "shared/records/ipc_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantoro::records {
namespace {

using namespace command;

// The unknown-variant message lists every wire name in variant order, so adding or moving an
// alternative changes this text.
constexpr const char* kAllNames =
    "one of `StartAllowlistMode`, `StartBlocklistMode`, `EndSession`, `GetInstalledApps`, "
    "`StartWebsiteBlocking`, `StopWebsiteBlocking`, `Ping`, `GetWebRules`, `GetSessionStatus`, "
    "`GetEnforcementState`, `Heartbeat`, `GetHealth`, `SetTelemetryContext`, `RegisterAccount`, "
    "`LessonJoin`, "
    "`LessonJoinPlanned`, `LessonLeave`, `LessonDecision`, `GetDecisions`, `GetPlan`, `RefreshLesson`, "
    "`LessonSettings`, `ReprovisionBridge`, `SetAutostart`, `SetExtGatedBrowsers`, `DeferUpdate`";

struct ReadCase {
  std::string line;
  IpcCommand expected;
};

// Each row is a line as clients send it and the command it must read to.
TEST(IpcCommandTest, ReadsTheRequestsClientsSend) {
  // Whitespace, including CR and LF, is allowed around tokens, and unknown payload fields such as
  // source are skipped. 4294967295 is the largest u32 timer. In auto_join the repeated key c keeps
  // its last value, false, and B sorts before c in byte order.
  const ReadCase cases[] = {
      {R"("Ping")", Ping{}},
      {R"({"Ping":null})", Ping{}},
      {" \t\r\n\"Ping\" \t\r\n", Ping{}},
      {" \t{ \"Ping\" :\r\nnull }\n", Ping{}},
      {R"({"SetAutostart":{"enabled":true}})", SetAutostart{true}},
      {R"({"SetAutostart":[true]})", SetAutostart{true}},
      {R"({"SetAutostart":{"enabled":true,"source":1}})", SetAutostart{true}},
      {R"({"StartBlocklistMode":{"blocked_apps":[],"timer_seconds":1500,"lock_type":"timer"}})",
       StartBlocklistMode{{}, 1500, "timer"}},
      {R"({"StartAllowlistMode":{"allowed_apps":["a.exe"],"timer_seconds":4294967295,"lock_type":"frozen"}})",
       StartAllowlistMode{{"a.exe"}, 4294967295u, "frozen"}},
      {R"({"GetPlan":{"student":"","refresh":false}})", GetPlan{"", false}},
      {R"({"GetPlan":["s",true]})", GetPlan{"s", true}},
      {R"({"RegisterAccount":{"access_token":"t"}})", RegisterAccount{"t", std::nullopt}},
      {R"({"RegisterAccount":{"access_token":"t","device_token":null}})", RegisterAccount{"t", std::nullopt}},
      {R"({"RegisterAccount":["t",null]})", RegisterAccount{"t", std::nullopt}},
      {R"({"RegisterAccount":["t","d"]})", RegisterAccount{"t", "d"}},
      {R"({"LessonSettings":{"student":"s"}})", LessonSettings{"s", {}, std::nullopt}},
      {R"({"LessonSettings":{"student":"s","auto_join":{"c":true,"B":true,"c":false},"signed_in":null}})",
       LessonSettings{"s", {{"B", true}, {"c", false}}, std::nullopt}},
      {R"({"LessonSettings":["s",{},true]})", LessonSettings{"s", {}, true}},
      {R"({"LessonDecision":{"student":"s","lesson":{},"decision":"skip","ends_at":"e","retract":false}})",
       LessonDecision{"s", LessonRef{}, "skip", "e", false}},
      {R"({"LessonJoinPlanned":{"student":"s","lesson":["r","t",null]}})",
       LessonJoinPlanned{"s", LessonRef{"r", "t", std::nullopt}}},
      {R"({"LessonJoin":{"student":"s","session_id":"x","auto":true}})", LessonJoin{"s", "x", true}},
      {R"({"SetExtGatedBrowsers":{"exes":["chrome.exe"]}})", SetExtGatedBrowsers{{"chrome.exe"}}},
      {R"({"GetDecisions":{"student":"s"}})", GetDecisions{"s"}},
      {R"({"StartWebsiteBlocking":{"mode":"blocklist","domains":["x.ch"]}})",
       StartWebsiteBlocking{"blocklist", {"x.ch"}}},
      {R"({"SetTelemetryContext":["d","s","u","k"]})", SetTelemetryContext{"d", "s", "u", "k"}},
      {R"("DeferUpdate")", DeferUpdate{}},
  };
  for (const auto& c : cases) {
    auto command = json::from_text<IpcCommand>(c.line);
    ASSERT_TRUE(command.ok()) << c.line << ": " << command.message();
    EXPECT_EQ(*command, c.expected) << c.line;
  }
}

// An unknown field may hold a value of any depth. Here 200 nested arrays are skipped, deeper than
// the 127 levels json::Value accepts in the nesting test.
TEST(IpcCommandTest, SkipsUnknownValuesOfAnyDepth) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  auto command =
      json::from_text<IpcCommand>(R"({"GetPlan":{"student":"s","extra":)" + deep + R"(,"refresh":true}})");
  ASSERT_TRUE(command.ok()) << command.message();
  EXPECT_EQ(*command, IpcCommand(GetPlan{"s", true}));
}

struct ErrorCase {
  std::string line;
  std::string message;
};

// Each refusal must carry the reader's exact message, including line and column.
TEST(IpcCommandTest, RefusesWithTheReadersMessage) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"("Ping"x)", "trailing characters at line 1 column 7"},
      {R"({"Ping":{}})", "invalid type: map, expected unit at line 1 column 8"},
      {R"({"Ping":nul})", "expected ident at line 1 column 12"},
      {R"({"Ping":null,"Heartbeat":null})", "expected value at line 1 column 12"},
      {R"({"Ping":null)", "EOF while parsing an object at line 1 column 12"},
      {R"({"Ping")", "EOF while parsing an object at line 1 column 7"},
      {R"("ping")", std::string("unknown variant `ping`, expected ") + kAllNames + " at line 1 column 6"},
      {R"({"ping":null})",
       std::string("unknown variant `ping`, expected ") + kAllNames + " at line 1 column 7"},
      {R"({7:null})", "invalid type: integer `7`, expected variant identifier at line 1 column 2"},
      {R"(["Ping"])", "expected value at line 1 column 1"},
      {R"("GetPlan")", "invalid type: unit variant, expected struct variant at line 1 column 9"},
      {R"({"GetPlan":null})",
       "invalid type: null, expected struct variant IpcCommand::GetPlan at line 1 column 15"},
      {R"({"GetPlan":"s"})",
       "invalid type: string \"s\", expected struct variant IpcCommand::GetPlan at line 1 column 14"},
      {R"({"GetPlan":{"refresh":true}})", "missing field `student` at line 1 column 27"},
      {R"({"GetPlan":{"student":"a","student":"b","refresh":true}})",
       "duplicate field `student` at line 1 column 35"},
      {R"({"GetPlan":["s"]})",
       "invalid length 1, expected struct variant IpcCommand::GetPlan with 2 elements at line 1 column 16"},
      {R"({"GetPlan":["s",true,1]})", "trailing characters at line 1 column 22"},
      {R"({"GetPlan":{"student":)" + deep + "}}",
       "invalid type: sequence, expected a string at line 1 column 22"},
      {R"({"GetPlan":{"student":"s","refresh":1}})",
       "invalid type: integer `1`, expected a boolean at line 1 column 37"},
      {R"({"GetDecisions":["s",1]})", "trailing characters at line 1 column 22"},
      {R"({"RegisterAccount":["t"]})",
       "invalid length 1, expected struct variant IpcCommand::RegisterAccount with 2 elements at line 1 "
       "column 24"},
      {R"({"LessonSettings":["s"]})",
       "invalid length 2, expected struct variant IpcCommand::LessonSettings with 3 elements at line 1 "
       "column 23"},
      {R"({"LessonSettings":["s",{}]})",
       "invalid length 2, expected struct variant IpcCommand::LessonSettings with 3 elements at line 1 "
       "column 26"},
      {R"({"SetAutostart":[])",
       "invalid length 0, expected struct variant IpcCommand::SetAutostart with 1 element at line 1 column "
       "18"},
      {R"({"StartBlocklistMode":{"blocked_apps":[],"timer_seconds":4294967296,"lock_type":"timer"}})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 67"},
      {R"({"StartBlocklistMode":{"blocked_apps":[],"timer_seconds":-1,"lock_type":"timer"}})",
       "invalid value: integer `-1`, expected u32 at line 1 column 59"},
      {R"({"StartBlocklistMode":{"blocked_apps":[],"timer_seconds":1500.0,"lock_type":"timer"}})",
       "invalid type: floating point `1500.0`, expected u32 at line 1 column 63"},
      {R"({"StartBlocklistMode":{"blocked_apps":[],"timer_seconds":1.5e3,"lock_type":"timer"}})",
       "invalid type: floating point `1500.0`, expected u32 at line 1 column 62"},
      {R"({"LessonDecision":{"student":"s","lesson":{"session_id":5}}})",
       "invalid type: integer `5`, expected a string at line 1 column 57"},
      {"{\"GetDecisions\":{\"student\":\"a\nb\"}}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
  };
  for (const auto& c : cases) {
    auto command = json::from_text<IpcCommand>(c.line);
    ASSERT_FALSE(command.ok()) << c.line;
    EXPECT_EQ(command.message(), c.message) << c.line;
  }
}

// Nesting counts the variant object as well as the payload.
TEST(IpcCommandTest, NestingLimitCountsTheVariantObject) {
  // The variant object, the payload and 125 arrays of an ignored... known list field: 127 levels read.
  std::string line = R"({"SetExtGatedBrowsers":{"exes":[]}})";
  EXPECT_TRUE(json::from_text<IpcCommand>(line).ok());
  // These 126 brackets plus the one or two wrapped around them give 127 levels, which read, and
  // 128, which fail at column 128 where the 128th bracket opens.
  const std::string deep_value = std::string(126, '[') + std::string(126, ']');
  EXPECT_TRUE(json::from_text<json::Value>("[" + deep_value + "]").ok());
  EXPECT_EQ(json::from_text<json::Value>("[[" + deep_value + "]]").message(),
            "recursion limit exceeded at line 1 column 128");
}

// Indices follow variant order: GetPlan is the twentieth alternative, so index 19, and DeferUpdate
// is the last, at 25. read_ipc_command_tag takes JSON text and allows surrounding whitespace,
// while ipc_command_variant_index takes the bare name and matches case exactly.
TEST(IpcCommandTest, TagNamesMapToTheirIndex) {
  EXPECT_EQ(*read_ipc_command_tag(R"("StartAllowlistMode")"), 0u);
  EXPECT_EQ(*read_ipc_command_tag(R"( "GetPlan" )"), 19u);
  EXPECT_EQ(*read_ipc_command_tag(R"("DeferUpdate")"), 25u);
  EXPECT_EQ(read_ipc_command_tag(R"("x")").message(),
            std::string("unknown variant `x`, expected ") + kAllNames + " at line 1 column 3");
  EXPECT_EQ(read_ipc_command_tag("5").message(),
            "invalid type: integer `5`, expected variant identifier at line 1 column 1");
  EXPECT_EQ(ipc_command_variant_index("Heartbeat"), 10u);
  EXPECT_EQ(ipc_command_variant_index("heartbeat"), std::nullopt);
  EXPECT_EQ(ipc_command_name(IpcCommand{LessonLeave{}}), "LessonLeave");
}

// Payload structs also read on their own, outside the variant, with the same object and array
// forms and the same messages naming the struct variant.
TEST(IpcCommandTest, PayloadReadersReadObjectAndArrayForms) {
  EXPECT_EQ(*json::from_text<command::GetPlan>(R"(["s",true])"), (GetPlan{"s", true}));
  EXPECT_EQ(json::from_text<command::GetPlan>(R"({"refresh":true})").message(),
            "missing field `student` at line 1 column 16");
  // auto_join may be left out of the object form and then reads as an empty map.
  EXPECT_EQ(json::from_text<command::LessonSettings>(R"({"student":"s"})")->auto_join.size(), 0u);
  EXPECT_EQ(json::from_text<command::RegisterAccount>(R"(["t"])").message(),
            "invalid length 1, expected struct variant IpcCommand::RegisterAccount with 2 elements at line 1 "
            "column 5");
  EXPECT_EQ(json::from_text<command::LessonJoinPlanned>(R"({"student":"s","lesson":{"session_id":"x"}})")
                ->lesson.session_id,
            "x");
  EXPECT_TRUE(json::from_text<command::StartAllowlistMode>(R"([[],0,""])").ok());
  EXPECT_TRUE(json::from_text<command::StartBlocklistMode>(R"([[],0,""])").ok());
  EXPECT_TRUE(json::from_text<command::StartWebsiteBlocking>(R"(["allowlist",[]])").ok());
  EXPECT_TRUE(json::from_text<command::SetTelemetryContext>(R"(["","","",""])").ok());
  EXPECT_TRUE(json::from_text<command::LessonJoin>(R"(["","",false])").ok());
  EXPECT_TRUE(json::from_text<command::LessonDecision>(R"(["",{},"","",true])").ok());
  EXPECT_TRUE(json::from_text<command::GetDecisions>(R"([""])").ok());
  EXPECT_TRUE(json::from_text<command::SetAutostart>(R"([false])").ok());
  EXPECT_TRUE(json::from_text<command::SetExtGatedBrowsers>(R"([[]])").ok());
}

// Holds one value of each alternative, listed in variant order so that element i has index i.
// Quotes, empty lists and null optionals among the values exercise escaping and null writing.
std::vector<IpcCommand> one_of_each() {
  return {
      StartAllowlistMode{{"a.exe", "b \"c\".exe"}, 60, "timer"},
      StartBlocklistMode{{}, 1500, "text"},
      EndSession{},
      GetInstalledApps{},
      StartWebsiteBlocking{"allowlist", {"schule.ch"}},
      StopWebsiteBlocking{},
      Ping{},
      GetWebRules{},
      GetSessionStatus{},
      GetEnforcementState{},
      Heartbeat{},
      GetHealth{},
      SetTelemetryContext{"d", "s", "https://x", "k"},
      RegisterAccount{"t", std::nullopt},
      LessonJoin{"s", "x", true},
      LessonJoinPlanned{"s", LessonRef{"r", "2026-01-05T08:00:00Z", std::nullopt}},
      LessonLeave{},
      LessonDecision{"s", LessonRef{std::nullopt, std::nullopt, "x"}, "decline", "e", true},
      GetDecisions{"s"},
      GetPlan{"s", false},
      RefreshLesson{},
      LessonSettings{"s", {{"z", true}, {"a", false}}, false},
      ReprovisionBridge{},
      SetAutostart{false},
      SetExtGatedBrowsers{{"msedge.exe"}},
      DeferUpdate{},
  };
}

// Writes must match the client lines exactly, and every alternative must read back to an equal
// command.
TEST(IpcCommandTest, WritesAsTheClientsDoAndReadsBack) {
  const std::pair<IpcCommand, std::string_view> written[] = {
      {Ping{}, R"("Ping")"},
      {GetWebRules{}, R"("GetWebRules")"},
      {SetAutostart{true}, R"({"SetAutostart":{"enabled":true}})"},
      {StartBlocklistMode{{}, 1500, "timer"},
       R"({"StartBlocklistMode":{"blocked_apps":[],"timer_seconds":1500,"lock_type":"timer"}})"},
      {RegisterAccount{"t", std::nullopt}, R"({"RegisterAccount":{"access_token":"t","device_token":null}})"},
      {LessonSettings{"s", {}, std::nullopt},
       R"({"LessonSettings":{"student":"s","auto_join":{},"signed_in":null}})"},
      {LessonJoin{"s", "x", true}, R"({"LessonJoin":{"student":"s","session_id":"x","auto":true}})"},
      {LessonDecision{"s", LessonRef{}, "skip", "e", false},
       R"({"LessonDecision":{"student":"s","lesson":{"schedule_id":null,"scheduled_start_at":null,)"
       R"("session_id":null},"decision":"skip","ends_at":"e","retract":false}})"},
  };
  // Unit commands are written as bare strings, and an empty LessonRef as an object of three nulls.
  for (const auto& [command, line] : written) EXPECT_EQ(json::to_string(command), line);
  const auto all = one_of_each();
  // This size check fails when an alternative is added without a sample in one_of_each.
  ASSERT_EQ(all.size(), std::variant_size_v<IpcCommand>);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].index(), i);
    const std::string line = json::to_string(all[i]);
    auto back = json::from_text<IpcCommand>(line);
    ASSERT_TRUE(back.ok()) << line << ": " << back.message();
    EXPECT_EQ(*back, all[i]) << line;
    // The round trip through json::Value must give the same command as the text round trip.
    EXPECT_EQ(json::from_value<IpcCommand>(json::to_value(all[i])).value(), all[i]) << line;
  }
}

}  // namespace
}  // namespace vantoro::records
