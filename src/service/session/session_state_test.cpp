#include "service/session/session_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "service/runtime/settings.h"
#include "service/runtime/state_dir.h"
#include "testing/file_text.h"
#include "testing/log_capture.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using ::testing::HasSubstr;
using vantoro::testing::logged;
using vantoro::testing::read_or_empty;

constexpr std::uint64_t kNow = 1'800'000'000;

records::PersistedSession blocklist_session(std::uint64_t ends_at) {
  records::PersistedSession session;
  session.source = "anything";
  session.mode = "blocklist";
  session.app_list = {"steam.exe"};
  session.website_blocking_active = true;
  session.web_mode = "blocklist";
  session.web_domains = {"youtube.com"};
  session.lock_type = "frozen";
  session.ends_at_unix = ends_at;
  return session;
}

class SessionFiles : public ::testing::Test {
 protected:
  vantoro::testing::TempRoot root_;
};

TEST_F(SessionFiles, RestoresOnlyASessionWhoseEndLiesAhead) {
  struct Case {
    std::uint64_t ends_at;
    bool restored;
    std::uint32_t remaining;
  };
  for (const Case& c : {Case{.ends_at = kNow + 1500, .restored = true, .remaining = 1500},
                        Case{.ends_at = kNow + 20'000, .restored = true, .remaining = 20'000},
                        Case{.ends_at = kNow, .restored = false, .remaining = 0},
                        Case{.ends_at = kNow - 10, .restored = false, .remaining = 0}}) {
    ASSERT_TRUE(save_session(blocklist_session(c.ends_at)));
    SessionState state;
    std::string log = logged([&] { EXPECT_EQ(restore_session(state, kNow), c.restored) << c.ends_at; });
    EXPECT_EQ(state.active, c.restored);
    EXPECT_EQ(state.timer_remaining, c.remaining);
    // A restored session's file stays as it was; an ended one is gone.
    EXPECT_EQ(platform::path_exists(kSessionFile), c.restored);
    if (c.restored) {
      records::PersistedSession expected = blocklist_session(c.ends_at);
      expected.source = records::kPersistedSessionSource;  // never read back
      EXPECT_EQ(state.persisted, expected);
      EXPECT_THAT(log, HasSubstr("Session aus Disk wiederhergestellt: mode=blocklist, web=true, Restzeit=" +
                                 std::to_string(c.remaining) + "s.\n"));
    }
  }
}

TEST_F(SessionFiles, AnUnreadableFileIsLoggedAndDeleted) {
  ASSERT_TRUE(platform::create_directories(kStateDir));
  ASSERT_TRUE(platform::write_file(kSessionFile, "{not json"));
  SessionState state;
  std::string log = logged([&] { EXPECT_FALSE(restore_session(state, kNow)); });
  EXPECT_THAT(log,
              HasSubstr("[SERVICE][ERROR] [persist] Parsen fehlgeschlagen: key must be a string at line 1"));
  EXPECT_FALSE(platform::path_exists(kSessionFile));
  // No file at all: nothing restored, nothing logged.
  EXPECT_EQ(logged([&] { EXPECT_FALSE(restore_session(state, kNow)); }), "");
}

TEST_F(SessionFiles, PersistWritesAPrettyFileThatSaysUnknownSource) {
  SessionState state;
  state.active = true;
  state.persisted = blocklist_session(kNow);
  state.persisted.source = records::kPersistedSessionSource;
  ASSERT_TRUE(persist_session_state(state));
  EXPECT_EQ(read_or_empty(kSessionFile),
            "{\n  \"source\": \"unknown\",\n  \"mode\": \"blocklist\",\n  \"app_list\": [\n    "
            "\"steam.exe\"\n  ],\n"
            "  \"website_blocking_active\": true,\n  \"web_mode\": \"blocklist\",\n  \"web_domains\": [\n"
            "    \"youtube.com\"\n  ],\n  \"lock_type\": \"frozen\",\n  \"ends_at_unix\": 1800000000,\n"
            "  \"lesson\": null\n}");
  EXPECT_FALSE(platform::path_exists(std::string(kSessionFile) + ".tmp"));
  state.active = false;
  ASSERT_TRUE(persist_session_state(state));
  EXPECT_FALSE(platform::path_exists(kSessionFile));
}

TEST_F(SessionFiles, BeginAndFinishKeepTheFilesInStep) {
  auto shared = create_session_state(platform::Ticks(7));
  EXPECT_EQ(shared->state.ui_heartbeat, platform::Ticks(7));
  shared->state.persisted.web_mode = "allowlist";
  records::LessonInfo lesson{"class-1", std::nullopt, "2025-03-10T07:45:00.000Z", json::Value(nullptr)};
  ASSERT_TRUE(begin_session(
      *shared,
      {.plan = {.mode = "blocklist", .app_list = {"game.exe"}}, .timer_seconds = 900, .lesson = lesson},
      kNow));
  {
    SessionState& s = shared->state;
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.timer_remaining, 900u);
    EXPECT_EQ(s.persisted.ends_at_unix, kNow + 900);
    EXPECT_EQ(s.persisted.lock_type, "timer");
    // Without a website rule blocking is off, and the old website mode text stays.
    EXPECT_FALSE(s.persisted.website_blocking_active);
    EXPECT_EQ(s.persisted.web_mode, "allowlist");
  }
  EXPECT_EQ(read_or_empty(kSessionWasActiveFlag), "active");
  auto saved = json::from_text<records::PersistedSession>(read_or_empty(kSessionFile));
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_EQ(*saved, shared->state.persisted);
  EXPECT_EQ(saved->lesson, lesson);

  shared->state.gated_browsers = {"chrome.exe"};
  finish_session(*shared);
  {
    const SessionState& s = shared->state;
    EXPECT_FALSE(s.active);
    EXPECT_EQ(s.timer_remaining, 0u);
    EXPECT_EQ(s.persisted.ends_at_unix, 0u);
    EXPECT_FALSE(s.persisted.lesson);
    EXPECT_TRUE(s.gated_browsers.empty());
    EXPECT_EQ(s.persisted.mode, "blocklist");
    EXPECT_EQ(s.persisted.app_list, std::vector<std::string>{"game.exe"});
  }
  EXPECT_FALSE(platform::path_exists(kSessionFile));
  EXPECT_FALSE(platform::path_exists(kSessionWasActiveFlag));

  // The student's own session caps its timer, takes its lock type and leaves the website rules as they are.
  shared->state.persisted.website_blocking_active = true;
  shared->state.persisted.web_domains = {"youtube.com"};
  ASSERT_TRUE(begin_session(*shared,
                            {.plan = {.mode = "allowlist", .app_list = {"word.exe"}, .keeps_web_rules = true},
                             .lock_type = "frozen",
                             .timer_seconds = 99'999},
                            kNow));
  const SessionState& s = shared->state;
  EXPECT_EQ(s.timer_remaining, kMaxSessionSeconds);
  EXPECT_EQ(s.persisted.ends_at_unix, kNow + kMaxSessionSeconds);
  EXPECT_EQ(s.persisted.lock_type, "frozen");
  EXPECT_TRUE(s.persisted.website_blocking_active);
  EXPECT_EQ(s.persisted.web_domains, std::vector<std::string>{"youtube.com"});
  EXPECT_FALSE(s.persisted.lesson);
}

TEST_F(SessionFiles, ExtSeenReadsOnlyAnArrayOfNames) {
  EXPECT_TRUE(load_ext_seen().empty());
  ASSERT_TRUE(platform::create_directories(kStateDir));
  struct Case {
    std::string text;
    std::set<std::string> names;
  };
  for (const Case& c : {Case{R"(["chrome.exe","chrome.exe"])", {"chrome.exe"}}, Case{"{}", {}},
                        Case{R"(["a.exe",1])", {}}, Case{R"(["a.exe"] x)", {}}}) {
    ASSERT_TRUE(platform::write_file(kExtSeenFile, c.text));
    EXPECT_EQ(load_ext_seen(), c.names) << c.text;
  }
  save_ext_seen(std::set<std::string>{"firefox.exe", "chrome.exe"});
  EXPECT_EQ(read_or_empty(kExtSeenFile), R"(["chrome.exe","firefox.exe"])");
  EXPECT_EQ(create_session_state()->state.ext_seen, (std::set<std::string>{"chrome.exe", "firefox.exe"}));
}

TEST_F(SessionFiles, ConcurrentExtSeenWritersLoseNoBrowser) {
  auto shared = create_session_state();
  std::vector<std::thread> writers;
  std::set<std::string> all;
  for (int i = 0; i < 16; ++i) {
    const std::string exe = "browser" + std::to_string(i) + ".exe";
    all.insert(exe);
    writers.emplace_back([&shared, exe] {
      lock_session_state(*shared)->ext_seen.insert(exe);
      save_ext_seen(*shared);
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(load_ext_seen(), all);
}

TEST_F(SessionFiles, StateFolderIsCreatedAndClosedToOthers) {
  auto mode_of = [](std::string_view win_path) {
    struct stat info {};
    ::stat(platform::host_path(win_path)->c_str(), &info);
    return info.st_mode & 07777;
  };
  std::string log = logged([] { ensure_state_dir(); });
  EXPECT_EQ(log, "[SERVICE][INFO] [persist] State-Ordner ACL gehärtet (SYSTEM+Admins).\n");
  EXPECT_EQ(mode_of(kStateDir), 0700u);

  // A folder that existed open before is closed as well, without the creation line.
  ASSERT_EQ(::chmod(platform::host_path(kStateDir)->c_str(), 0777), 0);
  EXPECT_EQ(logged([] { ensure_state_dir(); }), "");
  EXPECT_EQ(mode_of(kStateDir), 0700u);
}

TEST_F(SessionFiles, AFileInPlaceOfTheStateFolderIsAnError) {
  ASSERT_TRUE(platform::create_directories(kProgramDataDir));
  ASSERT_TRUE(platform::write_file(kStateDir, "x"));
  EXPECT_THAT(logged([] { ensure_state_dir(); }),
              HasSubstr("[SERVICE][ERROR] [persist] Ordner anlegen fehlgeschlagen: "));
  // The session write that follows fails with its own line, the state in memory stays.
  EXPECT_THAT(logged([] { EXPECT_FALSE(save_session(blocklist_session(kNow))); }),
              HasSubstr("[SERVICE][ERROR] [persist] Schreiben (tmp) fehlgeschlagen.\n"));
}

TEST_F(SessionFiles, AStateFolderThatIsALinkIsNotRestricted) {
  ASSERT_TRUE(platform::create_directories(R"(C:\elsewhere)"));
  ASSERT_TRUE(platform::create_directories(kProgramDataDir));
  ASSERT_EQ(
      ::symlink(platform::host_path(R"(C:\elsewhere)")->c_str(), platform::host_path(kStateDir)->c_str()), 0);
  EXPECT_THAT(logged([] { ensure_state_dir(); }), HasSubstr("[SERVICE][ERROR] [persist] State-Ordner"));
}

TEST(SessionLock, AHolderLeavingByAnExceptionPoisonsTheLockForGood) {
  SharedSessionState shared;
  EXPECT_EQ(logged([&] { lock_session_state(shared)->active = true; }), "");
  try {
    auto state = lock_session_state(shared);
    state->timer_remaining = 5;
    throw std::runtime_error("broken");
  } catch (const std::runtime_error&) {
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(logged([&] { EXPECT_EQ(lock_session_state(shared)->timer_remaining, 5u); }),
              "[SERVICE][ERROR] Mutex war poisoned, wird recovered.\n");
  }
}

TEST(PlannedLessonInfo, CarriesClassStartAndProfile) {
  const auto start = time::Instant{std::chrono::seconds{1'741'592'700}};
  auto info = planned_lesson_info(LessonOccurrence{"c1", records::ScheduledLesson{"r", "x"}, json::Value("p"),
                                                   start, start + std::chrono::hours(1)});
  EXPECT_EQ(info.class_id, "c1");
  EXPECT_FALSE(info.session_id);
  EXPECT_EQ(info.starts_at, "2025-03-10T07:45:00.000Z");
  EXPECT_EQ(info.profile, json::Value("p"));
}

}  // namespace
}  // namespace vantoro::service
