/*
 * Tests the event-log reading. A table of rendered XML texts checks what parse_event_xml accepts
 * and what it reads. A fixed instant checks the exact query text. A fixture of record files checks
 * how build_event_query sorts, finds the oldest record and fails. The fixture writes one rendered
 * event per file under eventlog/System in a temporary root, and the tests expect build_event_query
 * to see those files as the log.
 */
#include "service/presence/eventlog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shared/time/text.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

// Dereferences without a check, so it serves only for timestamps known to parse.
time::Instant at(std::string_view text) { return *time::parse_timestamp(text); }

// Wraps SYSTEM and EVENT_DATA in the default event namespace, as a rendered record carries it.
std::string event(std::string_view system, std::string_view event_data = "") {
  return "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>" +
         std::string(system) + "</System><EventData>" + std::string(event_data) + "</EventData></Event>";
}

constexpr std::string_view kPower = "<Provider Name='Microsoft-Windows-Kernel-Power'/>";
constexpr std::string_view kTime = "<TimeCreated SystemTime='2026-09-01T08:00:00.1234567Z'/>";

struct ParseCase {
  const char* name;
  std::string xml;
  std::optional<EventRecord> expected;
};

// The record expected for a Kernel-Power event at kTime's instant with the given id and data.
EventRecord power(std::uint32_t id, std::map<std::string, std::string, std::less<>> data = {}) {
  return {"Microsoft-Windows-Kernel-Power", id, at("2026-09-01T08:00:00.1234567Z"), std::move(data)};
}

TEST(ParseEventXml, ReadsWhatTheRenderedRecordSays) {
  const std::string id41 = "<EventID>41</EventID>";
  // The id cases: ' 41 \n' and '+41' read as 41, while '4x1', '-1' and 4294967296 (one past 32
  // bits) are refused. Provider and TimeCreated must be self-closing. A '>' or '/>' inside quotes
  // does not close a tag. Prefixed names and entities read through. A time of 10:00 at +02:00
  // equals kTime's 08:00Z. The syntax case cuts the text to 150 characters.
  const std::vector<ParseCase> cases = {
      {"plain", event(std::string(kPower) + id41 + std::string(kTime)), power(41)},
      {"id with white space", event(std::string(kPower) + "<EventID> 41 \n</EventID>" + std::string(kTime)),
       power(41)},
      {"id with a plus", event(std::string(kPower) + "<EventID>+41</EventID>" + std::string(kTime)),
       power(41)},
      {"id 4x1", event(std::string(kPower) + "<EventID>4x1</EventID>" + std::string(kTime)), std::nullopt},
      {"id beyond 32 bits", event(std::string(kPower) + "<EventID>4294967296</EventID>" + std::string(kTime)),
       std::nullopt},
      {"negative id", event(std::string(kPower) + "<EventID>-1</EventID>" + std::string(kTime)),
       std::nullopt},
      {"id with qualifiers",
       event(std::string(kPower) + "<EventID Qualifiers='16384'>7034</EventID>" + std::string(kTime)),
       power(7034)},
      {"empty named data",
       event(std::string(kPower) + id41 + std::string(kTime),
             "<Data Name='param1'/><Data Name='param2'></Data>"),
       power(41, {{"param1", ""}, {"param2", ""}})},
      {"data kept as written, a later one replacing",
       event(std::string(kPower) + id41 + std::string(kTime),
             "<Data Name='a'> x </Data><Data>unnamed</Data><Data Name='b'>1</Data><Data Name='b'>2</Data>"),
       power(41, {{"a", " x "}, {"b", "2"}})},
      {"entities",
       event("<Provider Name='Service Control Manager'/><EventID>7034</EventID>" + std::string(kTime),
             "<Data Name='param1'>A &amp; B &lt;&#x41;&gt;</Data>"),
       EventRecord{
           "Service Control Manager", 7034, at("2026-09-01T08:00:00.1234567Z"), {{"param1", "A & B <A>"}}}},
      {"prefixed names",
       "<e:Event xmlns:e='urn:x'><e:System><e:Provider Name='Microsoft-Windows-Kernel-Power'/>"
       "<e:EventID>41</e:EventID><e:TimeCreated SystemTime='2026-09-01T08:00:00.1234567Z'/></e:System>"
       "<e:EventData><e:Data Name='x'>y</e:Data></e:EventData></e:Event>",
       power(41, {{"x", "y"}})},
      {"provider written with a closing tag",
       event("<Provider Name='x'></Provider>" + id41 + std::string(kTime)), std::nullopt},
      {"provider with a closing tag after a self-closing one",
       event(std::string(kPower) + "<Provider Name='x'></Provider>" + id41 + std::string(kTime)), power(41)},
      {"time created with a closing tag",
       event(std::string(kPower) + id41 + "<TimeCreated SystemTime='2026-09-01T08:00:00Z'></TimeCreated>"),
       std::nullopt},
      {"no system time", event(std::string(kPower) + id41 + "<TimeCreated/>"), std::nullopt},
      {"unreadable system time", event(std::string(kPower) + id41 + "<TimeCreated SystemTime='yesterday'/>"),
       std::nullopt},
      {"system time with an offset",
       event(std::string(kPower) + id41 + "<TimeCreated SystemTime='2026-09-01T10:00:00.1234567+02:00'/>"),
       power(41)},
      {"'>' and '/>' inside attribute values",
       event("<Provider Name='Microsoft-Windows-Kernel-Power' Guid=\"{a>b/>}\" />" + id41 +
             "<TimeCreated Note='x/>' SystemTime='2026-09-01T08:00:00.1234567Z'/>"),
       power(41)},
      {"no event id", event(std::string(kPower) + std::string(kTime)), std::nullopt},
      {"syntax error", event(std::string(kPower) + id41 + std::string(kTime)).substr(0, 150), std::nullopt},
      {"empty text", "", std::nullopt},
      {"byte order mark", "\xef\xbb\xbf" + event(std::string(kPower) + id41 + std::string(kTime)), power(41)},
  };
  // Each failure prints the case's name and XML so the row can be found.
  for (const ParseCase& c : cases) {
    EXPECT_EQ(parse_event_xml(c.xml), c.expected) << c.name << ": " << c.xml;
  }
}

// The clause order follows kWatchedProviders, and a whole-second time is written with three zero
// fraction digits.
TEST(EventQuery, NamesTheWatchedProvidersFromTheTimeOnWithThreeFractionDigits) {
  EXPECT_EQ(format_provider_clauses(kWatchedProviders).front(), "@Name='Microsoft-Windows-Kernel-General'");
  EXPECT_EQ(
      event_query_text(at("2026-09-01T08:00:00Z")),
      "*[System[Provider[@Name='Microsoft-Windows-Kernel-General' or @Name='Microsoft-Windows-Kernel-Power' "
      "or @Name='Microsoft-Windows-Power-Troubleshooter' or @Name='Microsoft-Windows-Winlogon' or "
      "@Name='Service Control Manager'] and TimeCreated[@SystemTime>='2026-09-01T08:00:00.000Z']]]");
}

class EventQueryTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary root, so files from one test do not reach another.
  testing::TempRoot root;
  std::string folder = root.path() + "/eventlog/System";

  // An existing but empty folder stands for an empty log.
  void SetUp() override { std::filesystem::create_directories(folder); }
  // Writes one rendered record per file; the tests expect the file names to give the log's order,
  // '3' before '4'.
  void put(const std::string& name, std::string_view provider, int id, std::string_view time) {
    std::ofstream(folder + "/" + name)
        << event("<Provider Name='" + std::string(provider) + "'/><EventID>" + std::to_string(id) +
                 "</EventID><TimeCreated SystemTime='" + std::string(time) + "'/>");
  }
};

// With no files the query succeeds, with no events and no oldest time.
TEST_F(EventQueryTest, AnEmptyLogHasNoOldestRecord) {
  const auto result = build_event_query(at("2026-09-01T08:00:00Z"));
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->events.empty());
  EXPECT_FALSE(result->oldest);
}

TEST_F(EventQueryTest, SortsByTimeKeepingTheLogsOrderAmongEqualTimes) {
  // File '1' is from an unwatched provider and before SINCE, yet it is the oldest record; file '5'
  // at 07:59:59 falls before SINCE. The expected ids are 13 and 12 at 08:30 in file order, then
  // 7001 at 09:00.
  put("1", "Other", 1, "2026-08-01T00:00:00Z");
  put("2", "Microsoft-Windows-Winlogon", 7001, "2026-09-01T09:00:00Z");
  put("3", "Microsoft-Windows-Kernel-General", 13, "2026-09-01T08:30:00Z");
  put("4", "Microsoft-Windows-Kernel-General", 12, "2026-09-01T08:30:00Z");
  put("5", "Microsoft-Windows-Kernel-Power", 41, "2026-09-01T07:59:59Z");
  const auto result = build_event_query(at("2026-09-01T08:00:00Z"));
  ASSERT_TRUE(result);
  std::vector<std::uint32_t> ids;
  for (const EventRecord& r : result->events) ids.push_back(r.event_id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{13, 12, 7001}));
  EXPECT_EQ(result->oldest, at("2026-08-01T00:00:00Z"));
}

TEST_F(EventQueryTest, AnOldestRecordThatDoesNotReadGivesNoOldest) {
  // File '0' lacks an id and a time, so the oldest record does not parse while the later record is
  // still returned.
  std::ofstream(folder + "/0") << "<Event><System><Provider Name='x'/></System></Event>";
  put("1", "Microsoft-Windows-Kernel-General", 12, "2026-09-01T08:30:00Z");
  const auto result = build_event_query(at("2026-09-01T08:00:00Z"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->events.size(), 1u);
  EXPECT_FALSE(result->oldest);
}

TEST_F(EventQueryTest, AnUnreadableLogGivesNothing) {
  put("1", "Microsoft-Windows-Kernel-General", 12, "2026-09-01T08:30:00Z");
  // The tests expect a directory among the record files, and then a missing folder, each to make
  // the log unreadable.
  std::filesystem::create_directory(folder + "/2");
  EXPECT_FALSE(build_event_query(at("2026-09-01T08:00:00Z")));
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(build_event_query(at("2026-09-01T08:00:00Z")));
}

}  // namespace
}  // namespace vantoro::service
