/*
 * Tests the service log inside a temporary system root, where platform::host_path maps Windows
 * paths such as kLog to host files. The tests cover time-of-day formatting, and that lines written
 * before set-up reach only standard error. They check that repeated set-up of one file writes a
 * single banner, and how often and above what size the log rotates. They also check that a link at
 * the log's place is moved aside at set-up and never followed afterwards.
 */
#include "service/runtime/service_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "service/runtime/settings.h"
#include "testing/file_text.h"
#include "testing/log_capture.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using vantoro::testing::read_or_empty;

constexpr std::string_view kLog = R"(C:\ProgramData\Vantoro\service.log)";
constexpr std::string_view kRotated = R"(C:\ProgramData\Vantoro\service.log.1)";

TEST(TimeOfDay, WritesTheUtcClockOfTheDay) {
  EXPECT_EQ(time_of_day_text(0), "00:00:00");
  EXPECT_EQ(time_of_day_text(-5), "00:00:00");
  EXPECT_EQ(time_of_day_text(86'399), "23:59:59");
  EXPECT_EQ(time_of_day_text(86'400), "00:00:00");
  // Subtracting 1'800'000'000 % 86'400 brings that time back to midnight of its day, so adding 7 h
  // 5 min 9 s must print 07:05:09.
  EXPECT_EQ(time_of_day_text(1'800'000'000 + 7 * 3600 + 5 * 60 + 9 - 1'800'000'000 % 86'400), "07:05:09");
}

TEST(ServiceLog, LinesBeforeSetUpStayOutOfTheFile) {
  vantoro::testing::TempRoot root;
  ServiceLog log;
  const std::string early =
      vantoro::testing::logged([&] { log.write(kLevelError, "Mutex war poisoned, wird recovered."); });
  EXPECT_EQ(early, "[SERVICE][ERROR] Mutex war poisoned, wird recovered.\n");
  EXPECT_FALSE(platform::path_exists(kLog));

  (void)vantoro::testing::logged([&] {
    log.open(kLog);
    // The second open sees the same host path and returns, so the file holds exactly one banner.
    log.open(kLog);
    log.write(kLevelInfo, "Pipe bereit. Warte auf Verbindungen...");
  });
  const std::string text = read_or_empty(kLog);
  const std::regex expected(
      "\n\\[\\d\\d:\\d\\d:\\d\\d\\] === Service gestartet \\(PID \\d+\\) ===\n"
      "\\[\\d\\d:\\d\\d:\\d\\d\\]\\[INFO\\] Pipe bereit\\. Warte auf Verbindungen\\.\\.\\.\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(ServiceLog, TheProcessLogIsSetUpOncePerFile) {
  for (int run = 0; run < 2; ++run) {
    // Each run gets a new root, so the single process-wide log meets a different host path and
    // sets up a file anew.
    vantoro::testing::TempRoot root;  // a fresh file each time
    const std::string log = vantoro::testing::logged([] {
      open_service_log();
      open_service_log();
      log_info("eins");
    });
    EXPECT_EQ(log, "[SERVICE][INFO] eins\n");
    const std::string text = read_or_empty(kLog);
    const std::size_t banner = text.find("=== Service gestartet");
    EXPECT_NE(banner, std::string::npos) << text;
    EXPECT_EQ(text.rfind("=== Service gestartet"), banner) << text;
    EXPECT_NE(text.find("[INFO] eins\n"), std::string::npos) << text;
  }
}

TEST(ServiceLog, RotatesOnlyAboveTheThreshold) {
  vantoro::testing::TempRoot root;
  ASSERT_TRUE(platform::create_directories(kProgramDataDir).ok());
  // A size of exactly kLogRotateBytes is not above the threshold, so nothing rotates.
  ASSERT_TRUE(platform::write_file(kLog, std::string(kLogRotateBytes, 'a')).ok());
  rotate_service_log(kLog);
  EXPECT_FALSE(platform::path_exists(kRotated));

  ASSERT_TRUE(platform::append_file(kLog, "b").ok());
  // The older rotated file is replaced: afterwards .1 has the moved log's size.
  ASSERT_TRUE(platform::write_file(kRotated, "older").ok());
  rotate_service_log(kLog);
  EXPECT_FALSE(platform::path_exists(kLog));
  EXPECT_EQ(platform::file_info(kRotated)->size, kLogRotateBytes + 1);
  rotate_service_log(kLog);  // nothing there: nothing happens
}

TEST(ServiceLog, ChecksTheSizeOnTheFirstAndEveryThousandthWrite) {
  vantoro::testing::TempRoot root;
  ASSERT_TRUE(platform::create_directories(kProgramDataDir).ok());
  ASSERT_TRUE(platform::write_file(kLog, std::string(kLogRotateBytes + 1, 'a')).ok());
  ServiceLog log;
  // Set-up calls rotate directly, leaving the write count at 0, so the oversized file moves before
  // the banner is written.
  log.open(kLog);  // set-up checks too
  EXPECT_TRUE(platform::path_exists(kRotated));
  ASSERT_TRUE(platform::remove_file(kRotated).ok());

  vantoro::testing::LogCapture quiet;
  log.write(kLevelInfo, "eins");  // write 0: checked, still small
  ASSERT_TRUE(platform::append_file(kLog, std::string(kLogRotateBytes, 'a')).ok());
  // Writes 1 to 999 skip the size check, so the file stays in place even though it is now over the
  // threshold.
  for (int i = 1; i < 1000; ++i) log.write(kLevelInfo, "weiter");
  EXPECT_FALSE(platform::path_exists(kRotated));
  log.write(kLevelInfo, "tausend");  // write 1000: checked, rotated before the line lands
  EXPECT_TRUE(platform::path_exists(kRotated));
  const std::string fresh = read_or_empty(kLog);
  EXPECT_NE(fresh.find("[INFO] tausend\n"), std::string::npos);
  // The 999 earlier lines went into the rotated file, so the fresh file holds none of them.
  EXPECT_EQ(fresh.find("weiter"), std::string::npos);
}

// The log lies outside the closed state folder and is written as the system: a link in its place at the
// set-up is kept aside and the lines go to a file of the log's own; one put there later is never followed.
TEST(ServiceLog, ALinkInTheLogsPlaceIsKeptAsideAndNeverFollowed) {
  vantoro::testing::TempRoot root;
  ASSERT_TRUE(platform::create_directories(kProgramDataDir).ok());
  const std::string canary = root.path() + "/canary";
  std::ofstream(canary) << "canary";
  const std::string host = platform::host_path(kLog).value();
  const std::string note =
      "[ERROR] [persist] An der Stelle von service.log lag eine Verknüpfung; sie wurde als "
      "service.log.corrupt "
      "beiseitegelegt.\n";
  ServiceLog log;
  ASSERT_EQ(::symlink(canary.c_str(), host.c_str()), 0);
  const std::string at_set_up = vantoro::testing::logged([&] { log.open(kLog); });
  EXPECT_EQ(at_set_up, "[SERVICE]" + note);
  // The note first ("[HH:MM:SS]" before it), then the banner.
  const std::string first = read_or_empty(kLog);
  // 10 is the length of the "[HH:MM:SS]" prefix.
  EXPECT_EQ(first.substr(10, note.size()), note) << first;
  EXPECT_NE(first.find("] === Service gestartet (PID ", note.size()), std::string::npos) << first;

  // Later lines go to the file the set-up opened, never to whatever its name leads to by then.
  const std::string moved = std::string(kLog) + ".moved";
  // Renaming the file leaves the log's open handle on it, so the next line lands in the .moved
  // file.
  ASSERT_TRUE(platform::rename_file(kLog, moved).ok());
  ASSERT_EQ(::symlink(canary.c_str(), host.c_str()), 0);
  (void)vantoro::testing::logged([&] { log.write(kLevelInfo, "zwei"); });
  const std::string text = read_or_empty(moved);
  EXPECT_NE(text.find(note), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("[INFO] zwei\n")) << text;
  // The link was kept aside unchanged, and its target still reads "canary", so no write went
  // through it.
  EXPECT_EQ(platform::file_info(std::string(kLog) + ".corrupt")->kind, platform::FileKind::Link);
  EXPECT_EQ(read_or_empty(platform::windows_path_of(canary)), "canary");
}

}  // namespace
}  // namespace vantoro::service
