/*
 * Checks how Profile moves through the json reader and writer, in both the text form and the Value
 * form. object() wraps the required members in kRequired, and minimal() is the struct they read
 * into. The tests cover the written key order and nulls, the defaulted trailing members, the
 * lenient inputs the reader accepts, and the exact refusal messages. from_text adds a line and
 * column to each message, while from_value applies the same rules without positions and sometimes
 * words the message differently.
 */
#include "shared/records/profile.h"

#include <gtest/gtest.h>

#include <string>

namespace vantoro::records {
namespace {

// The seven required members; tests add or replace members around them.
constexpr std::string_view kRequired =
    R"("id":"p1","name":"Mathe","app_mode":"allowlist","app_exceptions":["word.exe"],)"
    R"("web_mode":"blocklist","web_allowed":[],"web_blocked":["youtube.com"])";

// BEFORE must end with a comma and AFTER must begin with one, because kRequired has none at its
// ends.
std::string object(std::string_view before, std::string_view after = "") {
  return "{" + std::string(before) + std::string(kRequired) + std::string(after) + "}";
}

// Matches kRequired exactly: web_allowed stays empty, the optional texts and app_source stay
// absent, and ipad_vaults stays empty.
Profile minimal() {
  Profile p;
  p.id = "p1";
  p.name = "Mathe";
  p.app_mode = Mode::Allowlist;
  p.app_exceptions = {"word.exe"};
  p.web_mode = Mode::Blocklist;
  p.web_blocked = {"youtube.com"};
  return p;
}

// Only kRequired is given, yet the written text holds three null texts and an empty ipad_vaults.
// The absent app_source is left out entirely because it is marked omit_when_absent. Keys come out
// in the order of the Record fields tuple.
TEST(ProfileRecord, MinimalObjectReadsAndWritesEveryKeyButAppSource) {
  auto read = json::from_text<Profile>(object(""));
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(*read, minimal());
  const std::string written = json::to_string(*read);
  EXPECT_EQ(
      written,
      R"({"id":"p1","name":"Mathe","description":null,"color":null,"icon_name":null,"app_mode":"allowlist",)"
      R"("app_exceptions":["word.exe"],"web_mode":"blocklist","web_allowed":[],"web_blocked":["youtube.com"],)"
      R"("ipad_vaults":[]})");
  // Reading the written text back gives an equal struct, so written nulls read as absent.
  auto again = json::from_text<Profile>(written);
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(*again, *read);
}

TEST(ProfileRecord, FullProfileRoundTripsThroughTextAndValue) {
  Profile p = minimal();
  p.description = "Nur Schulsachen \"bitte\"";
  p.color = "blue";
  p.icon_name = "book";
  p.app_source = "student_desktop";
  // The repeated vault survives both round trips, so the list is carried exactly as given.
  p.ipad_vaults = {"lernen", "lernen"};
  p.web_allowed = {"zh.ch"};

  const std::string text = json::to_string(p);
  EXPECT_NE(text.find(R"("web_blocked":["youtube.com"],"app_source":"student_desktop","ipad_vaults")"),
            std::string::npos)
      << text;
  auto from_text = json::from_text<Profile>(text);
  ASSERT_TRUE(from_text.ok()) << from_text.message();
  EXPECT_EQ(*from_text, p);

  // Written through a Value, the keys come out sorted by name rather than in field order, and
  // reading that Value still yields the same struct.
  const json::Value value = json::to_value(p);
  EXPECT_EQ(json::to_string(value),
            R"({"app_exceptions":["word.exe"],"app_mode":"allowlist","app_source":"student_desktop",)"
            R"("color":"blue","description":"Nur Schulsachen \"bitte\"","icon_name":"book","id":"p1",)"
            R"("ipad_vaults":["lernen","lernen"],"name":"Mathe","web_allowed":["zh.ch"],)"
            R"("web_blocked":["youtube.com"],"web_mode":"blocklist"})");
  auto from_value = json::from_value<Profile>(value);
  ASSERT_TRUE(from_value.ok()) << from_value.message();
  EXPECT_EQ(*from_value, p);

  // Absent optional texts become null in the document, an absent app_source no member at all.
  const json::Value bare = json::to_value(minimal());
  ASSERT_NE(bare.find("description"), nullptr);
  EXPECT_TRUE(bare.find("description")->is_null());
  EXPECT_EQ(bare.find("app_source"), nullptr);
}

// Every text here must read. Unknown keys are skipped however deeply they nest, and a mode may
// come as a one-key map with a null value. Keys may appear in any order, and an explicit null
// stands for an absent optional member. The array form may stop after its tenth element, leaving
// app_source and ipad_vaults at their defaults.
TEST(ProfileRecord, AcceptsTheLenientForms) {
  struct Case {
    std::string text;
    Profile expected;
  };
  Profile allow_web = minimal();
  allow_web.web_mode = Mode::Allowlist;
  Profile with_vaults = minimal();
  with_vaults.ipad_vaults = {"lernen"};
  // The third array slot is description, so array10's "d" lands there, while the two nulls after
  // it leave color and icon_name absent.
  Profile from_array = minimal();
  from_array.description = "d";
  Profile with_source = from_array;
  with_source.app_source = "web";

  // The ten required positions in field order, with no closing bracket, so each case can append a
  // trailing app_source and then an ipad_vaults list.
  const std::string array10 =
      R"(["p1","Mathe","d",null,null,"allowlist",["word.exe"],"blocklist",[],["youtube.com"])";
  const Case cases[] = {
      {object(R"("user_id":{"deep":[[[1]]]},)"), minimal()},
      {R"({"web_mode":{"allowlist":null},"id":"p1","name":"Mathe","app_mode":"allowlist",)"
       R"("app_exceptions":["word.exe"],"web_allowed":[],"web_blocked":["youtube.com"]})",
       allow_web},
      {object(R"("description":null,"app_source":null,"ipad_vaults":["lernen"],)"), with_vaults},
      {array10 + "]", from_array},
      {array10 + ",null]", from_array},
      {array10 + R"(,"web"])", with_source},
      {array10 + R"(,"web",[]])", with_source},
      {" \n" + object("") + "\r\n\t", minimal()},
  };
  for (const auto& c : cases) {
    auto read = json::from_text<Profile>(c.text);
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.message();
    EXPECT_EQ(*read, c.expected) << c.text;
  }
}

// Text refusals carry the column where the reader stopped. For {"id":"p1","app_mode":"Allowlist"}
// that is column 33, the closing quote of the bad name. A duplicated id is reported at column 15,
// the end of the second "id" key, before its value is read. A missing name is found at column 28,
// the closing brace. A null ipad_vaults is refused even though the member has a default, because
// only an absent key gets the default.
TEST(ProfileRecord, RefusesWithTheReaderMessages) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Nine elements are one short of the ten required positions, and thirteen are one past the
  // twelve fields.
  const std::string nine = R"(["p1","Mathe",null,null,null,"allowlist",[],"blocklist",[]])";
  const std::string thirteen = R"(["p1","Mathe",null,null,null,"allowlist",[],"blocklist",[],[],null,[],1])";
  const Case cases[] = {
      {object("", R"(,"ipad_vaults":null)"), "invalid type: null, expected a sequence at line 1 column 167"},
      {R"({"id":"p1","app_mode":"Allowlist"})",
       "unknown variant `Allowlist`, expected `allowlist` or `blocklist` at line 1 column 33"},
      {R"({"id":"p1","app_mode":5})", "expected value at line 1 column 23"},
      {R"({"id":"p1","app_mode":null})", "expected value at line 1 column 23"},
      {R"({"id":"p1","web_allowed":[]})", "missing field `name` at line 1 column 28"},
      {object(R"("id":"p0",)"), "duplicate field `id` at line 1 column 15"},
      {object("", R"(,"web_mode":"allowlist")"), "duplicate field `web_mode` at line 1 column 159"},
      {object("", R"(,"name":null)"), "duplicate field `name` at line 1 column 155"},
      {R"({"id":null})", "invalid type: null, expected a string at line 1 column 10"},
      {nine, "invalid length 9, expected struct Profile with 12 elements at line 1 column 59"},
      {thirteen, "trailing characters at line 1 column 71"},
      {R"("p1")", "invalid type: string \"p1\", expected struct Profile at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {object("") + "x", "trailing characters at line 1 column 150"},
  };
  for (const auto& c : cases) {
    auto read = json::from_text<Profile>(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.message(), c.message) << c.text;
  }
}

// The same inputs are parsed to a Value first and then read, so no positions appear. Where the
// text reader stops early, the Value reader names the type it found instead. For example, app_mode
// 5 gives an integer type error, and thirteen elements give an invalid length rather than trailing
// characters.
TEST(ProfileRecord, FromValueFollowsTheSameRulesWithoutPositions) {
  struct Case {
    std::string text;
    std::string message;  // empty: reads
  };
  const Case cases[] = {
      {object(""), ""},
      {object(R"("id":"p0",)"), ""},  // the document already kept the last id
      {object("", R"(,"ipad_vaults":null)"), "invalid type: null, expected a sequence"},
      {R"({"id":"p1","app_mode":"Allowlist"})",
       "unknown variant `Allowlist`, expected `allowlist` or `blocklist`"},
      {R"({"id":"p1","app_mode":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"id":"p1","app_mode":null})", "invalid type: null, expected string or map"},
      {R"({"id":"p1","app_mode":"allowlist"})", "missing field `name`"},
      {R"(["p1","Mathe",null,null,null,"allowlist",[],"blocklist",[]])",
       "invalid length 9, expected struct Profile with 12 elements"},
      {R"(["p1","Mathe",null,null,null,"allowlist",[],"blocklist",[],[],null,[],1])",
       "invalid length 13, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct Profile"},
  };
  for (const auto& c : cases) {
    auto document = json::parse(c.text);
    ASSERT_TRUE(document.ok()) << c.text;
    auto read = json::from_value<Profile>(*document);
    if (c.message.empty()) {
      ASSERT_TRUE(read.ok()) << c.text << ": " << read.message();
      // For the duplicated id this shows that the later "p1" from kRequired replaced the earlier
      // "p0".
      EXPECT_EQ(read->id, "p1");
    } else {
      ASSERT_FALSE(read.ok()) << c.text;
      EXPECT_EQ(read.message(), c.message) << c.text;
    }
  }
}

// A Mode reads from its exact lowercase name, with whitespace around it allowed, or from a one-key
// map whose value must be null. A true value in that map fails as "expected unit", and through a
// Value an array is refused.
TEST(ModeRecord, ReadsAndWritesTheTwoNames) {
  EXPECT_EQ(json::to_string(Mode::Allowlist), R"("allowlist")");
  EXPECT_EQ(json::to_string(Mode::Blocklist), R"("blocklist")");
  EXPECT_EQ(mode_name(Mode::Blocklist), "blocklist");
  EXPECT_EQ(*json::from_text<Mode>(R"( "blocklist" )"), Mode::Blocklist);
  EXPECT_EQ(*json::from_text<Mode>(R"({"blocklist":null})"), Mode::Blocklist);
  EXPECT_EQ(json::from_text<Mode>(R"("BLOCKLIST")").message(),
            "unknown variant `BLOCKLIST`, expected `allowlist` or `blocklist` at line 1 column 11");
  EXPECT_EQ(json::from_text<Mode>(R"({"allowlist":true})").message(),
            "invalid type: boolean `true`, expected unit at line 1 column 17");
  EXPECT_EQ(*json::from_value<Mode>(json::Value("allowlist")), Mode::Allowlist);
  EXPECT_EQ(json::from_value<Mode>(json::Value(json::Array{})).message(),
            "invalid type: sequence, expected string or map");
}

}  // namespace
}  // namespace vantoro::records
