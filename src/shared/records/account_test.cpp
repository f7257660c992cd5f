/*
 * Pins the JSON form of the three state records down to the byte and to the exact reader message.
 * Each test either writes a record and reads it back to an equal value, or reads a table of texts
 * and compares the result or the error message. Error messages carry the line and column where
 * reading stopped. The reader accepts both the object form, with keys in any order, and the
 * positional array form, while the writer produces only the object form.
 */
#include "shared/records/account.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vantoro::records {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// 2026-03-02T07:05:09Z
constexpr time::Instant kMorning{seconds{1772435109}};

// Map keys are written in byte order, so S-1-5-21-7-1001 and -1002 come before -500 because the
// character 1 sorts before 5. An empty Users still writes both keys, with the console as null.
TEST(UsersRecord, WritesSidsInByteOrderAndReadsBack) {
  Users users;
  EXPECT_EQ(json::to_string(users), R"({"accounts":{},"console":null})");

  users.accounts["S-1-5-21-7-1001"] = "acc-b";
  users.accounts["S-1-5-21-7-500"] = "acc-a";
  // Two SIDs may map to the same account id, because the map only keys on the SID.
  users.accounts["S-1-5-21-7-1002"] = "acc-a";
  users.console = "S-1-5-21-7-500";
  const std::string text = json::to_string(users);
  EXPECT_EQ(text,
            R"({"accounts":{"S-1-5-21-7-1001":"acc-b","S-1-5-21-7-1002":"acc-a","S-1-5-21-7-500":"acc-a"},)"
            R"("console":"S-1-5-21-7-500"})");
  auto read = json::from_text<Users>(text);
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(*read, users);
}

// The console may be left out and then reads as nullopt, while accounts has no default and is
// required.
TEST(UsersRecord, ReadsTheLenientFormsAndRefusesTheRest) {
  auto empty = json::from_text<Users>(R"({"accounts":{}})");
  ASSERT_TRUE(empty.ok()) << empty.message();
  EXPECT_EQ(*empty, Users{});

  // Inside the accounts map a repeated key is accepted and the later value wins. A repeated struct
  // field, by contrast, is an error, as the last refusal case shows.
  auto repeated = json::from_text<Users>(R"({"accounts":{"S-1":"a","S-1":"b"},"console":null})");
  ASSERT_TRUE(repeated.ok()) << repeated.message();
  EXPECT_EQ(repeated->accounts.at("S-1"), "b");

  // The array form is positional: the first element is the accounts map and the second the
  // console.
  auto array = json::from_text<Users>(R"([{"S-1":"a"},"S-1"])");
  ASSERT_TRUE(array.ok()) << array.message();
  EXPECT_EQ(array->console, "S-1");

  struct Case {
    std::string text;
    std::string message;
  };
  // A one-element array fails on length because the array form needs both fields, even though
  // console is optional in the object form.
  const Case cases[] = {
      {R"({"console":"S-1"})", "missing field `accounts` at line 1 column 17"},
      {R"({"accounts":null})", "invalid type: null, expected a map at line 1 column 16"},
      {R"({"accounts":{"S-1":7}})", "invalid type: integer `7`, expected a string at line 1 column 20"},
      {R"([{}])", "invalid length 1, expected struct Users with 2 elements at line 1 column 4"},
      {R"("S-1")", "invalid type: string \"S-1\", expected struct Users at line 1 column 5"},
      {R"({"accounts":{},"accounts":{}})", "duplicate field `accounts` at line 1 column 25"},
  };
  for (const auto& c : cases) {
    auto read = json::from_text<Users>(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.message(), c.message) << c.text;
  }
}

// hb_seq covers the full u64 range up to 18446744073709551615, and the quote in anon_key is
// written escaped. An absent context is written as null.
TEST(PersistedRecord, RoundTripsWithAndWithoutContext) {
  Persisted none{7, std::nullopt};
  EXPECT_EQ(json::to_string(none), R"({"hb_seq":7,"context":null})");
  Persisted with{18446744073709551615u, TelemetryContext{"tok", "sess", "https://x.supabase.co", "key\"1"}};
  const std::string text = json::to_string(with);
  EXPECT_EQ(text, R"({"hb_seq":18446744073709551615,"context":{"device_token":"tok","session_id":"sess",)"
                  R"("supabase_url":"https://x.supabase.co","anon_key":"key\"1"}})");
  for (const Persisted& p : {none, with}) {
    auto read = json::from_text<Persisted>(json::to_string(p));
    ASSERT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(*read, p);
  }
  // Leaving context out reads the same as writing it as null.
  auto bare = json::from_text<Persisted>(R"({"hb_seq":7})");
  ASSERT_TRUE(bare.ok()) << bare.message();
  EXPECT_EQ(*bare, none);
  // The array form nests: the context may itself be a four-element array in field order.
  auto array = json::from_text<Persisted>(R"([3,["t","s","u","k"]])");
  ASSERT_TRUE(array.ok()) << array.message();
  EXPECT_EQ(array->context, (TelemetryContext{"t", "s", "u", "k"}));
}

TEST(PersistedRecord, RefusesBadSequenceNumbersAndPartialContexts) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Numbers beyond u64 are parsed as floating point, so 18446744073709551616 is refused as the
  // float 18446744073709552000.0 rather than as out of range. A context must carry all four
  // strings, and none of them may be null.
  const Case cases[] = {
      {R"({"hb_seq":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 12"},
      {R"({"hb_seq":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 13"},
      {R"({"hb_seq":18446744073709551616})",
       "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 30"},
      {R"({"hb_seq":null})", "invalid type: null, expected u64 at line 1 column 14"},
      {R"({"context":null})", "missing field `hb_seq` at line 1 column 16"},
      {R"({"hb_seq":1,"context":{"device_token":"t","session_id":"s","supabase_url":"u"}})",
       "missing field `anon_key` at line 1 column 78"},
      {R"({"hb_seq":1,"context":{"device_token":"t","session_id":null,"supabase_url":"u","anon_key":"k"}})",
       "invalid type: null, expected a string at line 1 column 59"},
      {R"({"hb_seq":1,"context":["t","s","u"]})",
       "invalid length 3, expected struct TelemetryContext with 4 elements at line 1 column 35"},
      {R"([1])", "invalid length 1, expected struct Persisted with 2 elements at line 1 column 3"},
      {R"({"hb_seq":1,"context":"t"})",
       "invalid type: string \"t\", expected struct TelemetryContext at line 1 column 25"},
  };
  for (const auto& c : cases) {
    auto read = json::from_text<Persisted>(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.message(), c.message) << c.text;
  }
}

// The fraction is written in groups of three digits and dropped entirely when zero: 250 ms gives
// .250 rather than .25, 1 µs gives six digits and 1 ns nine. Each form reads back to the same
// instant.
TEST(ReferenceRecord, WritesTheFewestFractionDigitsThatHoldTheTime) {
  struct Case {
    time::Instant server;
    std::string text;
  };
  const Case cases[] = {
      {kMorning, "2026-03-02T07:05:09Z"},
      {kMorning + milliseconds{250}, "2026-03-02T07:05:09.250Z"},
      {kMorning + microseconds{1}, "2026-03-02T07:05:09.000001Z"},
      {kMorning + nanoseconds{1}, "2026-03-02T07:05:09.000000001Z"},
  };
  for (const auto& c : cases) {
    // Only server varies between cases; mono, boot and local are fixed so the whole line can be
    // compared.
    const Reference reference{c.server, 12345678, "1234", true};
    const std::string text = json::to_string(reference);
    EXPECT_EQ(text, R"({"server":")" + c.text + R"(","mono":12345678,"boot":"1234","local":true})");
    auto read = json::from_text<Reference>(text);
    ASSERT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(*read, reference);
  }
}

// Keys may come in any order, and any UTC offset is folded into the instant, so 08:05:09.5+01:00
// reads as kMorning plus 500 ms.
TEST(ReferenceRecord, ReadsAnyOffsetAndDefaultsLocalToFalse) {
  struct Case {
    std::string text;
    Reference expected;
  };
  // Because local is marked with_default, both the object form without local and the three-element
  // array read local as false. A fourth array element sets it.
  const Case cases[] = {
      {R"({"server":"2026-03-02T07:05:09Z","mono":5,"boot":""})", {kMorning, 5, "", false}},
      {R"({"boot":"9","mono":5,"server":"2026-03-02T08:05:09.5+01:00","local":false})",
       {kMorning + milliseconds{500}, 5, "9", false}},
      {R"(["2026-03-02T07:05:09Z",5,"9"])", {kMorning, 5, "9", false}},
      {R"(["2026-03-02T07:05:09Z",5,"9",true])", {kMorning, 5, "9", true}},
  };
  for (const auto& c : cases) {
    auto read = json::from_text<Reference>(c.text);
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.message();
    EXPECT_EQ(*read, c.expected) << c.text;
  }
}

// Each case is a file the reader must refuse. local falls back to its default only when absent,
// not when it is null or a string.
TEST(ReferenceRecord, RefusesWhatTheClockMustReplace) {
  struct Case {
    std::string text;
    std::string message;
  };
  // server must be an RFC 3339 string, not epoch seconds, and boot has no default. A two-element
  // array is refused, and a fifth element is reported as trailing characters.
  const Case cases[] = {
      {R"({"server":"2026-03-02T07:05:09Z","mono":5,"boot":"1","local":"yes"})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 66"},
      {R"({"server":"2026-03-02T07:05:09Z","mono":5,"boot":"1","local":null})",
       "invalid type: null, expected a boolean at line 1 column 65"},
      {R"({"server":"gestern","mono":5,"boot":"1"})",
       "input contains invalid characters at line 1 column 19"},
      {R"({"server":1772435109,"mono":5,"boot":"1"})",
       "invalid type: integer `1772435109`, expected an RFC 3339 formatted date and time string at line 1 "
       "column "
       "20"},
      {R"({"server":"2026-03-02T07:05:09Z","mono":5})", "missing field `boot` at line 1 column 42"},
      {R"({"server":"2026-03-02T07:05:09Z","mono":-5,"boot":"1"})",
       "invalid value: integer `-5`, expected u64 at line 1 column 42"},
      {R"({"server":"2026-03-02T07:05:09Z","mono":5,"boot":1})",
       "invalid type: integer `1`, expected a string at line 1 column 50"},
      {R"(["2026-03-02T07:05:09Z",5])",
       "invalid length 2, expected struct Reference with 4 elements at line 1 column 26"},
      {R"(["2026-03-02T07:05:09Z",5,"9",true,1])", "trailing characters at line 1 column 36"},
      {"[]", "invalid length 0, expected struct Reference with 4 elements at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto read = json::from_text<Reference>(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.message(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace vantoro::records
