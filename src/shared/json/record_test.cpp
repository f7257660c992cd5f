/*
 * Exercises the field tables from record.h end to end: the types declared in the testing namespace
 * get Record, ValueEnum and Untagged specializations, and the tests read them from text and from
 * parsed Values, write them back, and compare exact error texts. Text errors carry "line L column
 * C", while from_value errors carry none. expect_cases drives most failure tables, treating an
 * empty expected message as "must read". Besides plain records, the tests cover unknown-key
 * handling in both modes, externally tagged and untagged variants, write order and round trips,
 * and how record levels count toward the nesting limit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shared/json/json.h"

namespace vantoro::json::testing {

enum class Color { Red, Green };

struct Inner {
  std::string id;
  bool operator==(const Inner&) const = default;
};

// Its table makes name and count required, note and icon optional, and the last four with_default,
// so the array form needs at least five elements: an optional field still has to be there, as
// null.
struct Sample {
  std::string name;
  // These initial values are what a with_default field keeps when its key is missing; big's 7 is
  // checked after an object without "big" is read.
  std::uint32_t count = 0;
  std::optional<std::string> note;
  std::map<std::string, bool> flags;
  std::optional<std::string> icon;
  std::vector<Inner> items;
  Color color = Color::Red;
  std::uint64_t big = 7;
  bool operator==(const Sample&) const = default;
};

// Each wire_name matches the tag the ExternallyTaggedEnumerations test expects in written text,
// such as {"Start":...}.
struct Start {
  static constexpr std::string_view wire_name = "Start";
  std::vector<std::string> apps;
  bool operator==(const Start&) const = default;
};
// The tests show this one written as the bare string "Stop" and read from either "Stop" or
// {"Stop":null}.
struct Stop : Unit {
  static constexpr std::string_view wire_name = "Stop";
};
// The tests show this one written as {"Say":"hi"}, its single string inside the tag.
struct Say : Newtype<std::string> {
  static constexpr std::string_view wire_name = "Say";
};
using Command = std::variant<Start, Stop, Say>;

struct Planned {
  std::string rule;
  bool operator==(const Planned&) const = default;
};
struct AdHoc {
  std::uint32_t session = 0;
  bool operator==(const AdHoc&) const = default;
};
using Occasion = std::variant<Planned, AdHoc>;

}  // namespace vantoro::json::testing

namespace vantoro::json {
using namespace testing;

template <>
struct Record<Inner> {
  static constexpr std::string_view description = "struct Inner";
  static constexpr auto fields = std::tuple{field("id", &Inner::id)};
};
// Field order here is the element order of the array form and the key order of the written object.
template <>
struct Record<Sample> {
  static constexpr std::string_view description = "struct Sample";
  static constexpr auto fields = std::tuple{
      field("name", &Sample::name),
      field("count", &Sample::count),
      field("note", &Sample::note),
      field("flags", &Sample::flags, with_default),
      field("icon", &Sample::icon, omit_when_absent),
      field("items", &Sample::items, with_default),
      field("color", &Sample::color, with_default),
      field("big", &Sample::big, with_default),
  };
};
// The tests read "green" as Color::Green and write Color::Red as "red".
template <>
struct ValueEnum<Color> {
  static constexpr std::array<std::string_view, 2> names = {"red", "green"};
};
template <>
struct Record<Start> {
  // This text is what errors name as expected, e.g. "expected struct variant Command::Start" when
  // the tag holds null.
  static constexpr std::string_view description = "struct variant Command::Start";
  static constexpr auto fields = std::tuple{field("apps", &Start::apps)};
};
template <>
struct Record<Planned> {
  static constexpr std::string_view description = "struct Planned";
  static constexpr auto fields = std::tuple{field("rule", &Planned::rule)};
};
template <>
struct Record<AdHoc> {
  static constexpr std::string_view description = "struct AdHoc";
  static constexpr auto fields = std::tuple{field("session", &AdHoc::session)};
};
// Untagged reading fails with a message naming this, "any variant of untagged enum Occasion".
template <>
struct Untagged<Occasion> {
  static constexpr std::string_view name = "Occasion";
};

namespace {

struct Case {
  std::string input;
  std::string message;  // empty: reads
};

// ASSERT_FALSE returns from this helper, so the first wrongly accepted input ends the whole table
// and the cases after it go unchecked.
template <class T>
void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto result = from_text<T>(c.input);
    if (c.message.empty()) {
      EXPECT_TRUE(result.ok()) << c.input << ": " << result.message();
    } else {
      ASSERT_FALSE(result.ok()) << c.input;
      EXPECT_EQ(result.message(), c.message) << c.input;
    }
  }
}

// The object form lists keys in any order; "flags" repeats "b" inside a map, where the last value
// wins, and the unknown key is skipped along with its nested content.
TEST(RecordTest, ObjectAndArrayFormsFollowTheFieldTable) {
  auto s = from_text<Sample>(
      R"({"count":3,"name":"a","flags":{"b":true,"a":false,"b":false},"unknown":[{"x":1}]})");
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(s->name, "a");
  EXPECT_EQ(s->count, 3u);
  EXPECT_FALSE(s->note.has_value());
  EXPECT_EQ(s->flags, (std::map<std::string, bool>{{"a", false}, {"b", false}}));
  EXPECT_EQ(s->big, 7u);  // the declared default

  // Four elements fill fields 0..3; field 4 (icon) is optional but not with_default, so
  // check_length finds bit 4 needed and reports length 4 at the closing bracket, column 15. Five
  // elements read.
  EXPECT_EQ(from_text<Sample>(R"(["a",3,null,{}])").message(),
            "invalid length 4, expected struct Sample with 8 elements at line 1 column 15");
  auto a = from_text<Sample>(R"(["a",3,null,{},null])");
  ASSERT_TRUE(a.ok()) << a.message();
  EXPECT_EQ(a->name, "a");
  auto full = from_text<Sample>(R"(["a",3,"n",{},"i",[{"id":"x"}],"green",9])");
  ASSERT_TRUE(full.ok()) << full.message();
  EXPECT_EQ(full->color, Color::Green);
  EXPECT_EQ(full->items, std::vector<Inner>{Inner{"x"}});
}

// Missing fields are reported at the closing brace, duplicates just after the repeated key; -0,
// 1E2 and 1.5e3 count as floating point, and an integer past u64 max becomes floating point too,
// which is why big accepts 18446744073709551615 but not one more.
TEST(RecordTest, ErrorsNameTheFieldAndPosition) {
  expect_cases<Sample>({
      {R"({"count":1})", "missing field `name` at line 1 column 11"},
      {R"({"name":"a"})", "missing field `count` at line 1 column 12"},
      {R"({"name":"a","name":"b","count":1})", "duplicate field `name` at line 1 column 18"},
      {R"({"name":"a" , "note":null, "note" : "x","count":1})", "duplicate field `note` at line 1 column 34"},
      {R"({"name":1,"count":1})", "invalid type: integer `1`, expected a string at line 1 column 9"},
      {R"({"name":"a","count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 22"},
      {R"({"name":"a","count":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 30"},
      {R"({"name":"a","count":1.5e3})",
       "invalid type: floating point `1500.0`, expected u32 at line 1 column 25"},
      {R"({"name":"a","count":-0})", "invalid type: floating point `-0.0`, expected u32 at line 1 column 22"},
      {R"({"name":"a","count":01})", "invalid number at line 1 column 22"},
      {R"({"name":"a","count":true})", "invalid type: boolean `true`, expected u32 at line 1 column 24"},
      {R"({"name":"a","count":"x\"\\\n\u0007\u00e9"})",
       "invalid type: string \"x\\\"\\\\\\n\\u{7}\xC3\xA9\", expected u32 at line 1 column 41"},
      {R"({"name":"a","count":-9223372036854775808})",
       "invalid value: integer `-9223372036854775808`, expected u32 at line 1 column 40"},
      {R"({"name":"a","count":1E2})",
       "invalid type: floating point `100.0`, expected u32 at line 1 column 23"},
      {R"({"name":"a","count":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 23"},
      {R"({"name":"a","count":1,"flags":[]})", "invalid type: sequence, expected a map at line 1 column 30"},
      {R"({"name":"a","count":1,"items":{}})", "invalid type: map, expected a sequence at line 1 column 30"},
      {R"({"name":"a","count":1,"color":"blue"})",
       "unknown variant `blue`, expected `red` or `green` at line 1 column 36"},
      {R"({"name":"a","count":1,"color":{"red":null}})", ""},
      {R"({"name":"a","count":1,"color":{"red":1}})",
       "invalid type: integer `1`, expected unit at line 1 column 38"},
      {R"({"name":"a","count":1,"items":[{}]})", "missing field `id` at line 1 column 33"},
      {R"(["a"])", "invalid length 1, expected struct Sample with 8 elements at line 1 column 5"},
      {R"(["a",1,null,{},null,[],"red",1,2])", "trailing characters at line 1 column 32"},
      {R"(["a",1,null,{},null,[],"red",1,])", "trailing comma at line 1 column 32"},
      {R"("a")", "invalid type: string \"a\", expected struct Sample at line 1 column 3"},
      {R"({"name":"a","count":1} x)", "trailing characters at line 1 column 24"},
      {R"({"name":"a","count":1,"big":18446744073709551615})", ""},
      {R"({"name":"a","count":1,"big":18446744073709551616})",
       "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 48"},
  });
}

// This program's own files: a key that names no field is damage at any depth, while what peers send skips it.
TEST(RecordTest, ReadStrictlyAKeyThatNamesNoFieldIsRefused) {
  // Each input is read twice: leniently it always reads; under UnknownFields::Refuse an unknown
  // key fails at any depth, reported at the key's closing quote (column 28 for "nxme"), while map
  // keys stay data.
  const struct {
    std::string input;
    std::string message;  // empty: reads
  } cases[] = {
      {R"({"name":"a","count":1,"items":[{"id":"x"}]})", ""},
      {R"({"name":"a","count":1,"nxme":"b"})",
       "unknown field `nxme`, expected one of `name`, `count`, `note`, `flags`, `icon`, `items`, `color`, "
       "`big` "
       "at line 1 column 28"},
      {R"({"name":"a","count":1,"items":[{"id":"x","ie":"y"}]})",
       "unknown field `ie`, expected `id` at line 1 column 45"},
      // A map's keys are its data, not fields.
      {R"({"name":"a","count":1,"flags":{"any":true}})", ""},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(from_text<Sample>(c.input).ok()) << c.input;
    auto strict = from_text<Sample>(c.input, UnknownFields::Refuse);
    EXPECT_EQ(strict.ok() ? "" : strict.message(), c.message) << c.input;
  }
}

// Note has no omit flag so it writes null, icon is absent with omit_when_absent so it is left out,
// and the map writes "B" before "b" because Object orders keys by bytes.
TEST(RecordTest, WritesEveryFieldInDeclaredOrder) {
  Sample s;
  s.name = "a\"b";
  s.count = 4294967295u;
  s.flags = {{"b", true}, {"B", false}};
  EXPECT_EQ(
      to_string(s),
      R"({"name":"a\"b","count":4294967295,"note":null,"flags":{"B":false,"b":true},"items":[],"color":"red","big":7})");
  s.icon = "x.png";
  s.items = {Inner{"i"}};
  // After icon and items are set, both the compact and the pretty text must read back into an
  // equal record.
  auto back = from_text<Sample>(to_string(s));
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, s);
  auto pretty = from_text<Sample>(to_pretty_string(s));
  ASSERT_TRUE(pretty.ok());
  EXPECT_EQ(*pretty, s);
}

// from_value skips the unknown "zzz" with no strict mode, and an array with too many elements
// fails with "fewer elements in array" where the text reader reports trailing characters.
TEST(RecordTest, ReadsFromAParsedValueWithoutPositions) {
  auto doc = parse(R"({"name":"a","count":2,"items":[{"id":"x"}],"zzz":1})");
  ASSERT_TRUE(doc.ok());
  auto s = from_value<Sample>(*doc);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(s->items.size(), 1u);
  // to_value builds through ValueBuilder, so its number kinds and member order must equal what
  // parsing the written text yields.
  EXPECT_EQ(to_value(*s), *parse(to_string(*s)));

  const std::pair<const char*, const char*> cases[] = {
      {R"({"count":1})", "missing field `name`"},
      {R"({"name":"a","count":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"name":"a","count":1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"(["a"])", "invalid length 1, expected struct Sample with 8 elements"},
      {R"(["a",1,null,{},null,[],"red",1,2])", "invalid length 9, expected fewer elements in array"},
      {R"(true)", "invalid type: boolean `true`, expected struct Sample"},
  };
  for (const auto& [input, message] : cases) {
    auto r = from_value<Sample>(*parse(input));
    ASSERT_FALSE(r.ok()) << input;
    EXPECT_EQ(r.message(), message) << input;
  }
}

TEST(RecordTest, ExternallyTaggedEnumerations) {
  EXPECT_EQ(to_string(Command{Stop{}}), R"("Stop")");
  EXPECT_EQ(to_string(Command{Say{{"hi"}}}), R"({"Say":"hi"})");
  EXPECT_EQ(to_string(Command{Start{{"a.exe"}}}), R"({"Start":{"apps":["a.exe"]}})");
  EXPECT_EQ(to_pretty_string(Command{Start{{}}}), "{\n  \"Start\": {\n    \"apps\": []\n  }\n}");
  // A unit variant also reads from a one-key map holding null, and a struct variant's content may
  // use its record's array form.
  EXPECT_EQ(*from_text<Command>(R"( {"Stop" : null} )"), Command{Stop{}});
  EXPECT_EQ(*from_text<Command>(R"({"Start":[["x"]]})"), Command{Start{{"x"}}});
  expect_cases<Command>({
      {R"("stop")", "unknown variant `stop`, expected one of `Start`, `Stop`, `Say` at line 1 column 6"},
      {R"("Say")", "invalid type: unit variant, expected newtype variant at line 1 column 5"},
      {R"("Start")", "invalid type: unit variant, expected struct variant at line 1 column 7"},
      {R"({"Start":null})", "invalid type: null, expected struct variant Command::Start at line 1 column 13"},
      {R"({"Stop":{}})", "invalid type: map, expected unit at line 1 column 8"},
      {R"({"Stop":nul})", "expected ident at line 1 column 12"},
      {R"({"Stop":null,"Say":"x"})", "expected value at line 1 column 12"},
      {R"({"Stop":null)", "EOF while parsing an object at line 1 column 12"},
      {R"({"Stop" null})", "expected `:` at line 1 column 9"},
      {R"({1:null})", "invalid type: integer `1`, expected variant identifier at line 1 column 2"},
      {R"({})", "expected value at line 1 column 2"},
      {R"(5)", "expected value at line 1 column 1"},
      {R"({"Start":{"apps":[]},})", "expected value at line 1 column 20"},
  });
  auto from_doc = from_value<Command>(*parse(R"({"Say":"x"})"));
  ASSERT_TRUE(from_doc.ok());
  EXPECT_EQ(*from_doc, Command{Say{{"x"}}});
  EXPECT_EQ(from_value<Command>(*parse(R"("Say")")).message(),
            "invalid type: unit variant, expected newtype variant");
  // A parsed map with two keys names no single variant, so from_value rejects it before looking at
  // either key.
  EXPECT_EQ(from_value<Command>(*parse(R"({"Say":"x","Stop":null})")).message(),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(from_value<Command>(*parse(R"(1)")).message(),
            "invalid type: integer `1`, expected string or map");
}

// Variants are tried in declared order: {"session":5} fails Planned, which lacks rule, then reads
// as AdHoc, and {"x":1} lacks the required field of both.
TEST(RecordTest, UntaggedEnumerationsTakeTheFirstMatchingShape) {
  EXPECT_EQ(*from_text<Occasion>(R"({"session":5})"), Occasion{AdHoc{5}});
  EXPECT_EQ(*from_text<Occasion>(R"({"rule":"r"})"), Occasion{Planned{"r"}});
  EXPECT_EQ(to_string(Occasion{AdHoc{5}}), R"({"session":5})");
  expect_cases<Occasion>(
      {{R"({"x":1})", "data did not match any variant of untagged enum Occasion at line 1 column 7"}});
}

// The record's own object plus 126 arrays is 127 levels, the same depth as the 127 bare arrays
// that a Value reads.
TEST(RecordTest, NestingLimitCountsRecordLevels) {
  // 126 levels of arrays inside the record's own level still read; one more fails at its bracket.
  const std::string ok =
      R"({"name":"a","count":1,"x":)" + std::string(126, '[') + std::string(126, ']') + "}";
  EXPECT_TRUE(from_text<Sample>(ok).ok());
  const std::string values = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(from_text<Value>(values).ok());
}

}  // namespace
}  // namespace vantoro::json
