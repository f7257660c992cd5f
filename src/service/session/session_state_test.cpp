/*
 * Tests for the service's session persistence, run against the files the service writes. They
 * cover restoring session.json against the wall clock and the trusted clock, setting aside damaged
 * files, and keeping session.json and the flag in step with begin_session and finish_session. They
 * also cover a frozen session waiting under a lesson, reading and concurrent writing of
 * ext_seen.json, the state folder's permissions, the poisoned lock, and planned_lesson_info. Most
 * tests feed wall times as offsets from one fixed kNow and read the service's log through logged.
 */
#include "service/session/session_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "service/runtime/settings.h"
#include "service/runtime/state_dir.h"
#include "service/runtime/state_file.h"
#include "testing/file_text.h"
#include "testing/log_capture.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using ::testing::HasSubstr;
using vantoro::testing::logged;
using vantoro::testing::read_or_empty;

// The fixed wall clock every test passes in, so each end and each expected countdown is an offset
// from it: an end of kNow + 1500 leaves 1500 s.
constexpr std::uint64_t kNow = 1'800'000'000;

// A frozen blocklist session with one app and one domain that ends at ENDS_AT. Its source is
// arbitrary text, because a restore replaces it with kPersistedSessionSource (see the expectation
// below).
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

// Each SessionFiles test holds a TempRoot for its whole run, so the paths such as kSessionFile and
// kStateDir start without files.
class SessionFiles : public ::testing::Test {
 protected:
  vantoro::testing::TempRoot root_;
};

// Each case writes the file, restores it into a fresh state at kNow, and checks the active flag,
// the countdown and whether the file survives. An end exactly at kNow is not restored: the end
// must lie after now.
TEST_F(SessionFiles, RestoresOnlyASessionWhoseEndLiesAhead) {
  struct Case {
    std::uint64_t ends_at;
    bool restored;
    std::uint32_t remaining;
  };
  // No start gets more than kMaxSessionSeconds: a farther end (a damaged one, or a clock set back) is
  // restored as that from now, never dropped.
  for (const Case& c :
       {Case{.ends_at = kNow + 1500, .restored = true, .remaining = 1500},
        Case{.ends_at = kNow + kMaxSessionSeconds, .restored = true, .remaining = kMaxSessionSeconds},
        Case{.ends_at = kNow + 20'000, .restored = true, .remaining = kMaxSessionSeconds},
        Case{.ends_at = 4'294'967'295, .restored = true, .remaining = kMaxSessionSeconds},
        Case{.ends_at = UINT64_MAX, .restored = true, .remaining = kMaxSessionSeconds},
        Case{.ends_at = kNow, .restored = false, .remaining = 0},
        Case{.ends_at = kNow - 10, .restored = false, .remaining = 0}}) {
    // Overwrites the previous case's file, so every case starts from its own session.json.
    ASSERT_TRUE(save_session(blocklist_session(c.ends_at)));
    SessionState state;
    // logged returns what the lambda wrote to the log; streaming c.ends_at labels a failing case.
    std::string log = logged([&] { EXPECT_EQ(restore_session(state, kNow), c.restored) << c.ends_at; });
    EXPECT_EQ(state.active, c.restored);
    EXPECT_EQ(state.timer_remaining, c.remaining);
    // A restored session's file stays as it was; an ended one is gone.
    EXPECT_EQ(platform::path_exists(kSessionFile), c.restored);
    // A restored session's end in memory is moved to kNow + remaining. With an end of kNow +
    // 20'000, the cap gives remaining = kMaxSessionSeconds and an in-memory end of kNow +
    // kMaxSessionSeconds, while the file itself is left untouched.
    if (c.restored) {
      records::PersistedSession expected = blocklist_session(kNow + c.remaining);
      expected.source = records::kPersistedSessionSource;  // never read back
      EXPECT_EQ(state.persisted, expected);
      EXPECT_THAT(log, HasSubstr("Session aus Disk wiederhergestellt: mode=blocklist, web=true, Restzeit=" +
                                 std::to_string(c.remaining) + "s.\n"));
    }
  }
}

// Text that cannot be parsed is logged with the parser's message, and session.json is moved to
// session.json.corrupt with its bytes unchanged. A second restore then finds no file and logs
// nothing.
TEST_F(SessionFiles, AnUnreadableFileIsLoggedAndDeleted) {
  ASSERT_TRUE(platform::create_directories(kStateDir));
  ASSERT_TRUE(platform::write_file(kSessionFile, "{not json"));
  SessionState state;
  std::string log = logged([&] { EXPECT_FALSE(restore_session(state, kNow)); });
  EXPECT_THAT(log,
              HasSubstr("[SERVICE][ERROR] [persist] Parsen fehlgeschlagen: key must be a string at line 1"));
  EXPECT_FALSE(platform::path_exists(kSessionFile));
  EXPECT_EQ(read_or_empty(std::string(kSessionFile) + ".corrupt"), "{not json");
  // No file at all: nothing restored, nothing logged.
  EXPECT_EQ(logged([&] { EXPECT_FALSE(restore_session(state, kNow)); }), "");
}

// Damage that still reads as a record: only modes the service writes are restored; anything else is the
// unreadable file, kept aside (the latest one only).
TEST_F(SessionFiles, ASessionWithAModeNoWriterWritesIsKeptAsideNotRestored) {
  // Each case edits one spot of a valid written file: a mode outside allowlist and blocklist, an
  // empty mode, or a fractional end. The resulting record must be rejected and set aside like
  // unreadable text.
  struct Case {
    std::string from, to, error;
  };
  for (const Case& c : {Case{"\"mode\": \"blocklist\"", "\"mode\": \"bnocklist\"",
                             "mode: unknown variant `bnocklist`, expected `allowlist` or `blocklist`"},
                        Case{"\"web_mode\": \"blocklist\"", "\"web_mode\": \"blocklisu\"",
                             "web_mode: unknown variant `blocklisu`, expected `allowlist` or `blocklist`"},
                        Case{"\"mode\": \"blocklist\"", "\"mode\": \"\"", "mode: unknown variant ``"},
                        Case{"\"ends_at_unix\": 1800001500", "\"ends_at_unix\": 1800001500.5",
                             "invalid type: floating point"}}) {
    std::string text = records::write_persisted_session(blocklist_session(kNow + 1500));
    // Asserts that the pattern is present, so a change in the writer's formatting fails here
    // instead of silently testing an unchanged, valid file. The leading quote in "mode" keeps that
    // pattern from matching inside "web_mode".
    ASSERT_NE(text.find(c.from), std::string::npos) << c.from;
    text.replace(text.find(c.from), c.from.size(), c.to);
    ASSERT_TRUE(platform::create_directories(kStateDir));
    ASSERT_TRUE(platform::write_file(kSessionFile, text));
    SessionState state;
    std::string log = logged([&] { EXPECT_FALSE(restore_session(state, kNow)) << c.to; });
    EXPECT_FALSE(state.active);
    EXPECT_THAT(log, HasSubstr("[SERVICE][ERROR] [persist] Parsen fehlgeschlagen: " + c.error));
    EXPECT_THAT(log, HasSubstr("[SERVICE][ERROR] [persist] session.json ist beschädigt und wurde als "
                               "session.json.corrupt beiseitegelegt.\n"));
    EXPECT_FALSE(platform::path_exists(kSessionFile));
    // The .corrupt file holds exactly the damaged text of the current case; each case's set-aside
    // replaces the one before.
    EXPECT_EQ(read_or_empty(std::string(kSessionFile) + ".corrupt"), text);
  }
}

// A folder where session.json or the flag belongs: said once at the start, taken as no file, left where it
// is; the saves that cannot replace it report that.
TEST_F(SessionFiles, AFolderInPlaceOfASessionFileIsLoggedAndTakenAsAbsent) {
  // Creating a child under the session.json path makes that path a folder that is not empty.
  ASSERT_TRUE(platform::create_directories(std::string(kSessionFile) + R"(\inside)"));
  SessionState state;
  std::string log = logged([&] { EXPECT_FALSE(restore_session(state, kNow)); });
  EXPECT_EQ(log,
            "[SERVICE][ERROR] [persist] An der Stelle von session.json liegt ein Ordner; er wird wie eine "
            "fehlende Datei behandelt.\n");
  EXPECT_TRUE(platform::path_exists(std::string(kSessionFile) + R"(\inside)"));
  // The save fails at its rename step, so session.json is written to another file first and then
  // renamed over the target; the .tmp check in the next test matches this.
  EXPECT_THAT(logged([] { EXPECT_FALSE(save_session(blocklist_session(kNow))); }),
              HasSubstr("[SERVICE][ERROR] [persist] Rename fehlgeschlagen: "));

  // A student's own session that cannot be saved is refused. The reply starts with
  // kSessionNotSavedReply and the state stays inactive, because begin_session undoes it in memory.
  auto shared = create_session_state();
  const auto refused = begin_session(
      *shared, {.plan = {.mode = "blocklist"}, .lock_type = "timer", .timer_seconds = 60}, kNow);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.message(), ::testing::StartsWith(std::string(kSessionNotSavedReply)));
  EXPECT_FALSE(shared->state.active);

  // The flag's path gets the same treatment: a folder there is logged and reported as no flag.
  ASSERT_TRUE(platform::create_directories(std::string(kSessionWasActiveFlag) + R"(\inside)"));
  log = logged([] { EXPECT_FALSE(state_file_exists(kSessionWasActiveFlag)); });
  EXPECT_THAT(log, HasSubstr("An der Stelle von session_was_active.flag liegt ein Ordner"));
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
  // The start tick passed to create_session_state becomes the desktop application's first
  // heartbeat.
  auto shared = create_session_state(platform::Ticks(7));
  EXPECT_EQ(shared->state.ui_heartbeat, platform::Ticks(7));
  // Set before the lesson so the test can show that a plan without website rules turns blocking
  // off but leaves the web_mode text as it was.
  shared->state.persisted.web_mode = "allowlist";
  records::LessonInfo lesson{"class-1", std::nullopt, "2025-03-10T07:45:00.000Z", json::Value(nullptr)};
  // No lock_type is given, so the SessionStart default "timer" applies; the end is kNow + 900.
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
  // begin_session writes the flag file with the text "active".
  EXPECT_EQ(read_or_empty(kSessionWasActiveFlag), "active");
  // Reading the file back must give exactly the in-memory record, lesson included.
  auto saved = json::from_text<records::PersistedSession>(read_or_empty(kSessionFile));
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_EQ(*saved, shared->state.persisted);
  EXPECT_EQ(saved->lesson, lesson);

  // Set only to prove that finish_session clears the gated browsers.
  shared->state.gated_browsers = {"chrome.exe"};
  // Ending clears the countdown, the end and the lesson, and deletes both files. Mode and app list
  // stay in memory, as end_session_locked promises.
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

// A lesson begins over the student's own frozen session: the lesson's rules hold while it runs; when it is
// over, the frozen session is back with its rules, its end and what is left of its countdown.
TEST_F(SessionFiles, AFrozenSessionWaitsUnderALessonAndComesBackAfterIt) {
  auto shared = create_session_state();
  // A known start tick, so the later locked_until_end checks measure their time from it.
  const platform::Ticks started(1'000'000'000);
  ASSERT_TRUE(
      begin_session(*shared,
                    {.plan = {.mode = "blocklist", .app_list = {"steam.exe"}, .keeps_web_rules = true},
                     .lock_type = "frozen",
                     .timer_seconds = 1500},
                    kNow, started));
  lock_session_state(*shared)->persisted.website_blocking_active = true;
  const records::PersistedSession frozen = shared->state.persisted;
  const records::LessonInfo lesson{"class-1", std::nullopt, "2025-03-10T07:45:00.000Z", json::Value(nullptr)};
  std::string log;
  // Two lessons in a row. The second must keep the frozen session already under the first, and the
  // log must hold the "Lektion beginnt" line only once.
  for (int i = 0; i < 2; ++i) {
    // A second lesson over the first keeps the frozen session under it.
    log += logged([&] {
      ASSERT_TRUE(begin_session(
          *shared,
          {.plan = {.mode = "allowlist", .app_list = {"word.exe"}}, .timer_seconds = 600, .lesson = lesson},
          kNow + 100, started + std::chrono::seconds(100)));
    });
  }
  EXPECT_EQ(log,
            "[SERVICE][INFO] Lektion beginnt: Die gesperrte Session ruht bis zum Ende der Lektion "
            "(Restzeit=1500s).\n");
  {
    SessionState& s = shared->state;
    EXPECT_EQ(s.persisted.mode, "allowlist");
    EXPECT_EQ(s.persisted.lesson, lesson);
    ASSERT_TRUE(s.persisted.frozen_under_lesson);
    EXPECT_EQ(s.persisted.frozen_under_lesson->ends_at_unix, kNow + 1500);
    EXPECT_TRUE(s.persisted.frozen_under_lesson->website_blocking_active);
    // The lesson goes first; its end must not end the frozen session, and neither may the student.
    EXPECT_TRUE(locked_until_end(s, started + std::chrono::seconds(200)));
    // Set directly to 1234 so the return can be told apart from the original 1500: the restored
    // countdown must come from frozen_remaining.
    s.frozen_remaining = 1234;
  }
  auto saved = json::from_text<records::PersistedSession>(read_or_empty(kSessionFile));
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_EQ(*saved, shared->state.persisted);

  // Ending the lesson returns true because the frozen session is active again. Its persisted
  // record equals the pre-lesson snapshot and is written back to session.json, and the flag stays.
  log = logged([&] { EXPECT_TRUE(finish_lesson_session(*shared)); });
  EXPECT_EQ(log,
            "[SERVICE][INFO] Lektion vorbei: Die gesperrte Session gilt wieder bis zu ihrem Ende "
            "(Restzeit=1234s).\n");
  {
    const SessionState& s = shared->state;
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.persisted, frozen);
    EXPECT_EQ(s.timer_remaining, 1234u);
    EXPECT_TRUE(locked_until_end(s, started + std::chrono::seconds(200)));
  }
  EXPECT_EQ(read_or_empty(kSessionWasActiveFlag), "active");
  saved = json::from_text<records::PersistedSession>(read_or_empty(kSessionFile));
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_EQ(*saved, frozen);
  // A lesson's end that finds the student's own frozen session leaves it; the emergency stop ends it.
  EXPECT_TRUE(finish_lesson_session(*shared));
  EXPECT_EQ(shared->state.persisted, frozen);
  finish_session(*shared);
  EXPECT_FALSE(shared->state.active);
  EXPECT_FALSE(platform::path_exists(kSessionFile));

  // Any other session of the student's own is replaced by a lesson and ends with it, as before.
  ASSERT_TRUE(begin_session(
      *shared, {.plan = {.mode = "blocklist"}, .lock_type = "timer", .timer_seconds = 900}, kNow));
  ASSERT_TRUE(
      begin_session(*shared, {.plan = {.mode = "allowlist"}, .timer_seconds = 600, .lesson = lesson}, kNow));
  EXPECT_FALSE(shared->state.persisted.frozen_under_lesson);
  EXPECT_FALSE(finish_lesson_session(*shared));
  EXPECT_FALSE(platform::path_exists(kSessionFile));
}

// Each case pairs the lesson's end with the frozen session's end, relative to kNow. With
// lesson_end = kNow and frozen_end = kNow + 1500, the lesson is over, so the frozen session comes
// back alone with 1500 s, its own mode and the lock type "frozen". With both ends passed, nothing
// is restored.
TEST_F(SessionFiles, RestoresAFrozenSessionUnderALessonByBothEnds) {
  struct Case {
    std::uint64_t lesson_end, frozen_end;
    bool restored, lesson_runs;
    std::uint32_t remaining, frozen_remaining;
  };
  for (const Case& c :
       {Case{kNow + 600, kNow + 1500, true, true, 600, 1500}, Case{kNow, kNow + 1500, true, false, 1500, 0},
        Case{kNow + 600, kNow, true, true, 600, 0}, Case{kNow - 1, kNow, false, false, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.lesson_end - kNow) + " " + std::to_string(c.frozen_end - kNow));
    records::PersistedSession file = blocklist_session(c.lesson_end);
    file.lock_type = "timer";
    file.lesson = records::LessonInfo{"class-1", std::nullopt, std::nullopt, json::Value(nullptr)};
    // The frozen session has its own mode, app list and end, different from the lesson's blocklist
    // rules, so the checks can tell which rules are in force after the restore.
    file.frozen_under_lesson = records::FrozenUnderLesson{"allowlist", {"word.exe"}, false,       "blocklist",
                                                          {},          c.frozen_end, std::nullopt};
    ASSERT_TRUE(save_session(file));
    SessionState state;
    const std::string log = logged([&] { EXPECT_EQ(restore_session(state, kNow), c.restored); });
    EXPECT_EQ(state.active, c.restored);
    EXPECT_EQ(state.timer_remaining, c.remaining);
    EXPECT_EQ(state.frozen_remaining, c.frozen_remaining);
    EXPECT_EQ(state.persisted.lesson.has_value(), c.lesson_runs);
    EXPECT_EQ(state.persisted.frozen_under_lesson.has_value(), c.frozen_remaining != 0);
    if (c.restored && !c.lesson_runs) {
      EXPECT_EQ(state.persisted.mode, "allowlist");
      EXPECT_EQ(state.persisted.lock_type, "frozen");
      EXPECT_EQ(state.persisted.ends_at_unix, c.frozen_end);
      EXPECT_THAT(log, HasSubstr("Lektion vorbei: Die gesperrte Session gilt wieder"));
      // A restored session has no start tick, so it gets no grace: even tick 0 counts as locked.
      EXPECT_TRUE(locked_until_end(state, platform::Ticks(0)));
    }
  }
}

// With the service's clock following the backend's, a session's end is also kept on that clock, and a restart
// judges the time left by it: a wall clock moved since changes nothing. Without a trusted time, or without a
// trusted end in the file, the wall clock decides as before.
TEST_F(SessionFiles, ARestartJudgesTheTimeLeftByTheTrustedClockWhereThereIsOne) {
  // The trusted clock runs 30 s ahead of kNow, so a trusted end and a wall-clock end can be told
  // apart.
  const time::Instant trusted_start{std::chrono::seconds{1'800'000'030}};
  auto shared = create_session_state();
  shared->trusted_now = [&] { return std::optional<time::Instant>(trusted_start); };
  ASSERT_TRUE(
      begin_session(*shared,
                    {.plan = {.mode = "blocklist", .app_list = {"steam.exe"}, .keeps_web_rules = true},
                     .lock_type = "frozen",
                     .timer_seconds = 1500},
                    kNow));
  // The trusted end is the trusted time at the start plus the 1500 s countdown.
  EXPECT_EQ(shared->state.persisted.ends_at_trusted, trusted_start + std::chrono::seconds(1500));
  const records::PersistedSession with_trusted_end = shared->state.persisted;
  records::PersistedSession without = with_trusted_end;
  without.ends_at_trusted.reset();

  struct Case {
    const char* name;
    const records::PersistedSession& file;
    std::uint64_t wall_now;
    std::optional<time::Instant> trusted_now;
    std::uint32_t remaining;
  };
  // Traces: with a trusted time 100 s after the start, 1400 s are left even though the wall clock
  // is 2 h ahead. With a trusted time 1500 s after the start, nothing is left even though the wall
  // clock is 2 h behind. Without a trusted time, or without a trusted end in the file, only the
  // wall clock decides: kNow + 100 leaves 1400 s and kNow + 7200 leaves none.
  const Case cases[] = {
      {"wall clock 2 h ahead, trusted time", with_trusted_end, kNow + 7200,
       trusted_start + std::chrono::seconds(100), 1400},
      {"wall clock 2 h behind, trusted time", with_trusted_end, kNow - 7200,
       trusted_start + std::chrono::seconds(1500), 0},
      {"wall clock 2 h ahead, no trusted time", with_trusted_end, kNow + 7200, std::nullopt, 0},
      {"no trusted time", with_trusted_end, kNow + 100, std::nullopt, 1400},
      {"no trusted end", without, kNow + 7200, trusted_start + std::chrono::seconds(100), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(save_session(c.file));
    SessionState state;
    (void)logged([&] { EXPECT_EQ(restore_session(state, c.wall_now, c.trusted_now), c.remaining != 0); });
    EXPECT_EQ(state.timer_remaining, c.remaining);
  }
  // Without a trusted time no trusted end is written.
  shared->trusted_now = [] { return std::optional<time::Instant>(); };
  ASSERT_TRUE(begin_session(
      *shared, {.plan = {.mode = "blocklist"}, .lock_type = "frozen", .timer_seconds = 60}, kNow));
  EXPECT_FALSE(shared->state.persisted.ends_at_trusted);
}

TEST_F(SessionFiles, ExtSeenReadsOnlyAnArrayOfNames) {
  // A missing ext_seen.json reads as no browser.
  EXPECT_TRUE(load_ext_seen().empty());
  ASSERT_TRUE(platform::create_directories(kStateDir));
  struct Case {
    std::string text;
    std::set<std::string> names;
  };
  // Duplicate names collapse into the set. An object, an array with a non-string element, or
  // trailing text after the array each read as an empty set.
  for (const Case& c : {Case{R"(["chrome.exe","chrome.exe"])", {"chrome.exe"}}, Case{"{}", {}},
                        Case{R"(["a.exe",1])", {}}, Case{R"(["a.exe"] x)", {}}}) {
    ASSERT_TRUE(platform::write_file(kExtSeenFile, c.text));
    EXPECT_EQ(load_ext_seen(), c.names) << c.text;
  }
  save_ext_seen(std::set<std::string>{"firefox.exe", "chrome.exe"});
  // The file is written as a compact array in the set's sorted order.
  EXPECT_EQ(read_or_empty(kExtSeenFile), R"(["chrome.exe","firefox.exe"])");
  // create_session_state loads ext_seen from the file.
  EXPECT_EQ(create_session_state()->state.ext_seen, (std::set<std::string>{"chrome.exe", "firefox.exe"}));
}

// A damaged ext_seen.json reads as no browser, but is kept aside before a save replaces it, and only then
// logged; a readable one is replaced without a trace.
// A damaged ext_seen.json is kept aside when it is read (at the start), so the next save cannot make the loss
// final; damage that comes while the service runs is kept aside by the save.
TEST_F(SessionFiles, ADamagedExtSeenIsKeptAsideBeforeItIsReplaced) {
  const std::string aside = std::string(kExtSeenFile) + ".corrupt";
  ASSERT_TRUE(platform::create_directories(kStateDir));
  // Two kinds of damage: truncated text, and a name outside the known browsers. Either one is
  // logged once when read, set aside and read as empty. The following save then overwrites the
  // file without logging.
  for (const auto& [text, reason] : std::vector<std::pair<std::string, std::string>>{
           {R"(["chrome.exe","firefox.ex)", "EOF while parsing a string at line 1 column 25"},
           {R"(["chrome.exe","firefox.exf"])",
            "ext_seen: unknown variant `firefox.exf`, expected one of `brave.exe`, `firefox.exe`, "
            "`chrome.exe`, "
            "`msedge.exe`"},
       }) {
    ASSERT_TRUE(platform::write_file(kExtSeenFile, text));
    std::set<std::string> seen;
    EXPECT_EQ(logged([&] { seen = load_ext_seen(); }),
              "[SERVICE][ERROR] [persist] ext_seen.json ist beschädigt und wurde als ext_seen.json.corrupt "
              "beiseitegelegt: " +
                  reason + "\n");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(read_or_empty(aside), text);
    EXPECT_EQ(logged([] { save_ext_seen(std::set<std::string>{"msedge.exe"}); }), "");
    EXPECT_EQ(read_or_empty(kExtSeenFile), R"(["msedge.exe"])");
  }

  // Replacing a readable file leaves the earlier set-aside copy as it was.
  EXPECT_EQ(logged([] { save_ext_seen(std::set<std::string>{"msedge.exe", "brave.exe"}); }), "");
  EXPECT_EQ(read_or_empty(aside), R"(["chrome.exe","firefox.exf"])");
  // The latest damage replaces the one kept before.
  ASSERT_TRUE(platform::write_file(kExtSeenFile, "\xff"));
  (void)logged([] { save_ext_seen(std::set<std::string>{"brave.exe"}); });
  EXPECT_EQ(read_or_empty(aside), "\xff");
}

TEST_F(SessionFiles, ConcurrentExtSeenWritersLoseNoBrowser) {
  auto shared = create_session_state();
  std::vector<std::thread> writers;
  std::set<std::string> all;
  // Sixteen threads cycle through kBrowserExes, so several add the same name. Each inserts under
  // the state lock and then saves, and the file must end with every name.
  for (int i = 0; i < 16; ++i) {
    const std::string exe(kBrowserExes[i % std::size(kBrowserExes)]);
    all.insert(exe);
    // exe is captured by value because the loop's copy ends with each pass. shared is captured by
    // reference and outlives the threads, which are joined below.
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
    // Keeps the permission bits, including the set-id and sticky bits, and drops the file-type
    // bits from st_mode.
    return info.st_mode & 07777;
  };
  // Creating the folder logs the hardening line and leaves mode 0700.
  std::string log = logged([] { EXPECT_TRUE(ensure_state_dir()); });
  EXPECT_EQ(log, "[SERVICE][INFO] [persist] State-Ordner ACL gehärtet (SYSTEM+Admins).\n");
  EXPECT_EQ(mode_of(kStateDir), 0700u);

  // A folder that existed open before is closed as well, without the creation line.
  ASSERT_EQ(::chmod(platform::host_path(kStateDir)->c_str(), 0777), 0);
  // An existing folder opened to 0777 is closed to 0700 again without the creation line.
  EXPECT_EQ(logged([] { EXPECT_TRUE(ensure_state_dir()); }), "");
  EXPECT_EQ(mode_of(kStateDir), 0700u);
}

// A file or a link in the state folder's place is left to the next start, which sets it aside; its writers
// refuse it, and nothing is written through the link.
TEST_F(SessionFiles, WhatLiesInPlaceOfTheStateFolderIsNotWrittenThrough) {
  ASSERT_TRUE(platform::create_directories(R"(C:\elsewhere)"));
  const std::string state = platform::host_path(kStateDir).value();
  // Two things planted where the state folder belongs: a plain file, and a link pointing at
  // C:\elsewhere.
  const std::function<void()> plants[] = {
      [] { ASSERT_TRUE(platform::write_file(kStateDir, "x")); },
      [&] { ASSERT_EQ(::symlink(platform::host_path(R"(C:\elsewhere)")->c_str(), state.c_str()), 0); },
  };
  for (const auto& plant : plants) {
    (void)platform::remove_tree(kStateDir);
    ASSERT_TRUE(platform::create_directories(kProgramDataDir));
    plant();
    // The save is refused with a log line that starts with the ownership message and contains no
    // hardening line. The item stays a non-folder, and the link's target stays empty, so nothing
    // was written through it.
    const std::string log = logged([] { EXPECT_FALSE(save_session(blocklist_session(kNow))); });
    EXPECT_TRUE(
        log.starts_with("[SERVICE][ERROR] [persist] Der Ordner C:\\ProgramData\\Vantoro\\state gehört "
                        "nicht dem Service und wird nicht benutzt.\n"))
        << log;
    EXPECT_EQ(log.find("gehärtet"), std::string::npos) << log;
    EXPECT_NE(platform::file_info(kStateDir)->kind, platform::FileKind::Folder);
    EXPECT_TRUE(platform::list_directory(R"(C:\elsewhere)")->empty());
  }
}

// A lock taken and released normally logs nothing.
TEST(SessionLock, AHolderLeavingByAnExceptionPoisonsTheLockForGood) {
  SharedSessionState shared;
  EXPECT_EQ(logged([&] { lock_session_state(shared)->active = true; }), "");
  try {
    // The guard is still alive when the exception leaves the block, so the holder counts as ended
    // by an exception, and its change to timer_remaining is kept.
    auto state = lock_session_state(shared);
    state->timer_remaining = 5;
    throw std::runtime_error("broken");
  } catch (const std::runtime_error&) {
  }
  // Runs twice to show that the poisoned mark is never cleared: each later lock logs it again.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(logged([&] { EXPECT_EQ(lock_session_state(shared)->timer_remaining, 5u); }),
              "[SERVICE][ERROR] Mutex war poisoned, wird recovered.\n");
  }
}

// planned_lesson_info takes the occurrence's class id and profile, leaves session_id empty, and
// writes the start as UTC text with milliseconds and a trailing Z.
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
