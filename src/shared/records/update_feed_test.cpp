/*
 * Tests the update feed and the pending marker against exact inputs. Feeds are read in either key
 * order, with unknown keys or in array form, and a repeated platform keeps its last entry. Any
 * broken entry, even for a platform never used, fails with an exact message and column. Pending is
 * written compactly in field order and is read back from any key order or from the array form.
 */
#include "shared/records/update_feed.h"

#include <gtest/gtest.h>

#include <string>

namespace vantoro::records {
namespace {

// One well-formed platform entry for reuse; its values are only compared here, never verified.
constexpr std::string_view kWindows =
    R"("windows-x86_64":{"url":"https://updates.example/Vantoro-setup.exe","signature":"dW50cnVzdGVk"})";

TEST(UpdateManifest, ReadsFeedsTheUpdaterMeets) {
  struct Case {
    std::string text;
    std::size_t platforms;
  };
  // The array form takes version, then platforms, by position, and an Asset may itself be the
  // two-element array of url and signature.
  const Case cases[] = {
      {R"({"version":"0.3.1","platforms":{}})", 0},
      {"{\"version\":\"0.3.1\",\"platforms\":{" + std::string(kWindows) +
           "},\"notes\":\"Neu\",\"pub_date\":1}",
       1},
      {"{\"platforms\":{" + std::string(kWindows) + R"(,"darwin-aarch64":{"url":"u","signature":"s"}},)" +
           R"("version":"0.3.1"})",
       2},
      {R"(["0.3.1",{"linux-x86_64":["u","s"]}])", 1},
      // A repeated platform keeps its last entry.
      {R"({"version":"0.3.1","platforms":{"windows-x86_64":{"url":"a","signature":"s"},)"
       R"("windows-x86_64":{"url":"b","signature":"s"}}})",
       1},
  };
  for (const auto& c : cases) {
    auto feed = json::from_text<Manifest>(c.text);
    ASSERT_TRUE(feed.ok()) << c.text << ": " << feed.message();
    EXPECT_EQ(feed->version, "0.3.1");
    EXPECT_EQ(feed->platforms.size(), c.platforms) << c.text;
  }
  auto feed =
      json::from_text<Manifest>("{\"version\":\"0.3.1\",\"platforms\":{" + std::string(kWindows) + "}}");
  ASSERT_TRUE(feed.ok());
  EXPECT_EQ(feed->platforms.at("windows-x86_64"),
            (Asset{"https://updates.example/Vantoro-setup.exe", "dW50cnVzdGVk"}));
  // The repeated key in cases[4] leaves the later entry, url "b".
  EXPECT_EQ(json::from_text<Manifest>(cases[4].text)->platforms.at("windows-x86_64").url, "b");
}

TEST(UpdateManifest, RefusesBrokenEntriesEvenOfUnusedPlatforms) {
  struct Case {
    std::string text;
    std::string message;
  };
  // A column points where reading stopped. {"version":"0.3.1"} is 19 characters long, so the
  // missing platforms is reported at column 19, its closing brace. In the same way "null" gives
  // column 4, and empty input gives column 0.
  const Case cases[] = {
      {"{\"version\":\"0.3.1\",\"platforms\":{" + std::string(kWindows) +
           R"(,"darwin-aarch64":{"url":"u"}}})",
       "missing field `signature` at line 1 column 156"},
      {R"({"version":"0.3.1"})", "missing field `platforms` at line 1 column 19"},
      {R"({"version":"0.3.1","platforms":[]})", "invalid type: sequence, expected a map at line 1 column 31"},
      {R"({"version":0.3,"platforms":{}})",
       "invalid type: floating point `0.3`, expected a string at line 1 column 14"},
      {R"(["0.3.1"])", "invalid length 1, expected struct Manifest with 2 elements at line 1 column 9"},
      {R"({"version":"0.3.1","platforms":{"w":["u"]}})",
       "invalid length 1, expected struct Asset with 2 elements at line 1 column 41"},
      {R"({"version":"0.3.1","platforms":{"w":"u"}})",
       "invalid type: string \"u\", expected struct Asset at line 1 column 39"},
      {"<html>", "expected value at line 1 column 1"},
      {"null", "invalid type: null, expected struct Manifest at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto feed = json::from_text<Manifest>(c.text);
    ASSERT_FALSE(feed.ok()) << c.text;
    EXPECT_EQ(feed.message(), c.message) << c.text;
  }
}

// Written as version, then ui, with no spaces. Any key order, the array form, surrounding
// whitespace and an extra key all read back to the same marker.
TEST(UpdatePending, WritesCompactAndReadsInAnyKeyOrder) {
  const Pending pending{"0.3.1", true};
  EXPECT_EQ(json::to_string(pending), R"({"version":"0.3.1","ui":true})");
  EXPECT_EQ(json::to_string(Pending{"1.0.0", false}), R"({"version":"1.0.0","ui":false})");
  for (std::string_view text : {R"({"version":"0.3.1","ui":true})", R"({"ui":true,"version":"0.3.1"})",
                                R"(["0.3.1",true])", " {\"ui\":true,\"version\":\"0.3.1\",\"at\":5}\n"}) {
    auto read = json::from_text<Pending>(text);
    ASSERT_TRUE(read.ok()) << text << ": " << read.message();
    EXPECT_EQ(*read, pending) << text;
  }
}

TEST(UpdatePending, RefusesAnythingButABoolean) {
  struct Case {
    std::string text;
    std::string message;
  };
  // ui has no declared default, so leaving it out is an error. Only true or false are accepted,
  // while 1, "true" and null are type errors. A truncated object and empty input fail with EOF
  // messages.
  const Case cases[] = {
      {R"({"version":"0.3.1"})", "missing field `ui` at line 1 column 19"},
      {R"({"version":"0.3.1","ui":1})", "invalid type: integer `1`, expected a boolean at line 1 column 25"},
      {R"({"version":"0.3.1","ui":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 30"},
      {R"({"version":"0.3.1","ui":null})", "invalid type: null, expected a boolean at line 1 column 28"},
      {R"(["0.3.1"])", "invalid length 1, expected struct Pending with 2 elements at line 1 column 9"},
      {R"({"version":"0.3.1","ui":true)", "EOF while parsing an object at line 1 column 28"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    auto read = json::from_text<Pending>(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.message(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace vantoro::records
