/*
 * Tests query_system_log over record files in the System log folder under a temporary root. They
 * check the byte order of file names, the limit, the provider-and-time query, how record text is
 * returned, and the failures: an unknown query, an unreadable record and a missing folder.
 */
#include "platform/eventlog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/win_error.h"
#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

// Builds minimal event XML with a provider, an event id and a creation time. Its text is also what
// the provider query returns unchanged.
std::string record(std::string_view provider, int id, std::string_view time) {
  return "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><Provider Name='" +
         std::string(provider) + "'/><EventID>" + std::to_string(id) + "</EventID><TimeCreated SystemTime='" +
         std::string(time) + "'/></System></Event>";
}

class EventLogTest : public ::testing::Test {
 protected:
  testing::TempRoot root;
  std::string folder = root.path() + "/eventlog/System";

  void SetUp() override { std::filesystem::create_directories(folder); }
  // Each file is one record, and its name sets its place in the log.
  void put(const std::string& name, const std::string& text) { std::ofstream(folder + "/" + name) << text; }
};

TEST_F(EventLogTest, EverythingInTheByteOrderOfTheNamesUpToTheLimit) {
  put("b", record("Microsoft-Windows-Winlogon", 7001, "2026-09-01T08:00:00.000Z"));
  put("B", record("Microsoft-Windows-Kernel-General", 12, "2026-09-01T07:00:00Z"));
  put("a", "not xml at all");
  auto all = query_system_log("*");
  ASSERT_TRUE(all) << all.message();
  ASSERT_EQ(all->size(), 3u);
  // 'B' (0x42) sorts before 'a' and 'b' as bytes, so the uppercase name comes first.
  EXPECT_NE((*all)[0].find("Kernel-General"), std::string::npos);  // "B" sorts before "a" and "b"
  // The "*" query returns even non-XML text as it stands.
  EXPECT_EQ((*all)[1], "not xml at all");
  // A limit of 1 yields just the oldest record.
  auto first = query_system_log("*", 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, std::vector<std::string>{(*all)[0]});
}

TEST_F(EventLogTest, TheProviderQueryTakesTheNamedProvidersFromTheTimeOn) {
  put("1", record("Microsoft-Windows-Kernel-Power", 41, "2026-09-01T06:59:59.999Z"));
  put("2", record("Microsoft-Windows-Kernel-Power", 41, "2026-09-01T07:00:00Z"));
  put("3", record("Other", 1, "2026-09-01T08:00:00Z"));
  put("4", record("Service Control Manager", 7034, "2026-09-01T09:00:00+02:00"));
  put("5", "<Event><System><Provider Name='Service Control Manager'/></System></Event>");
  auto found = query_system_log(
      "*[System[Provider[@Name='Microsoft-Windows-Kernel-Power' or @Name='Service Control Manager'] and "
      "TimeCreated[@SystemTime>='2026-09-01T07:00:00.000Z']]]");
  // File 1 is a millisecond too early, file 3 has another provider, and file 5 has no TimeCreated.
  // That leaves files 2 and 4, in name order.
  ASSERT_TRUE(found) << found.message();
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0], record("Microsoft-Windows-Kernel-Power", 41, "2026-09-01T07:00:00Z"));
  EXPECT_EQ((*found)[1], record("Service Control Manager", 7034, "2026-09-01T09:00:00+02:00"));
}

TEST_F(EventLogTest, RecordsComeAsRenderedTextWithoutTrailingNuls) {
  put("1", std::string("<Event/>\0\0", 10));
  put("2", "\xff<Event/>");
  auto all = query_system_log("*");
  ASSERT_TRUE(all);
  // Trailing NULs are cut, and the invalid byte 0xFF comes back as the UTF-8 replacement
  // character.
  EXPECT_EQ(*all, (std::vector<std::string>{"<Event/>", "\xef\xbf\xbd<Event/>"}));
}

TEST_F(EventLogTest, FailsForAMissingLogAQueryItDoesNotKnowAndAnUnreadableRecord) {
  // Both queries are refused: the first is neither of the two known forms, and the second has a
  // time that is not a timestamp.
  EXPECT_EQ(error_code(query_system_log("*[System[EventID=41]]").error()), kErrorEvtInvalidQuery);
  EXPECT_EQ(error_code(
                query_system_log("*[System[Provider[@Name='x'] and TimeCreated[@SystemTime>='x']]]").error()),
            kErrorEvtInvalidQuery);
  put("1", record("Microsoft-Windows-Kernel-Power", 41, "2026-09-01T07:00:00Z"));
  std::filesystem::create_directory(folder + "/2");
  put("3", record("Microsoft-Windows-Kernel-Power", 41, "2026-09-01T08:00:00Z"));
  EXPECT_FALSE(query_system_log("*"));
  // With a limit of 1, the query stops before it reaches the folder named "2".
  EXPECT_TRUE(query_system_log("*", 1));  // the damage lies past the first record
  std::filesystem::remove_all(folder);
  // With the folder gone, the channel itself is missing.
  EXPECT_EQ(error_code(query_system_log("*").error()), kErrorEvtChannelNotFound);
}

}  // namespace
}  // namespace vantoro::platform
