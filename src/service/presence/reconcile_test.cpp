/*
 * Tests how a start reconstructs the time the service did not run. ReconcileTest copies an
 * event-log fixture's System records and lessons.json into a temporary root, sets a fake clock and
 * a BootId in an in-memory registry, and gaps() then calls find_start_gaps with the same inputs a
 * start uses: lessons.json (a default Saved when it does not read), the boot identity and the
 * clock reference. Each gap is rendered as "cause [reason] from to", and facts() renders Lena's
 * logbook after reconcile_at_start. gaps_with_pauses runs the start on a second thread, so the
 * test thread can advance the fake clock through the event-log retry waits while `counting`
 * tallies the queries.
 */
#include "service/presence/reconcile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/session.h"
#include "service/lessons/accounts.h"
#include "shared/json/json.h"
#include "shared/time/text.h"
#include "testing/eventually.h"
#include "testing/fake_clock.h"
#include "testing/file_text.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr std::string_view kLena = "0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11";
constexpr std::string_view kLenaSid = "S-1-5-21-0-0-0-1000";
// start_at writes the boot number as BootId under this key of the in-memory registry, and
// read_boot_id reads it back there.
constexpr std::string_view kPrefetch =
    R"(HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)";

// Used only for literals known to parse, because the optional is dereferenced without a check.
time::Instant at(std::string_view text) { return *time::parse_timestamp(text); }

// A NotRunning gap has an empty reason and prints as "not_running from to". An Explained gap with
// reason "off" prints as "explained off from to". Every cause other than NotRunning and Explained
// prints as "unexplained".
std::string describe(const Gap& gap) {
  const char* cause = gap.cause == GapCause::NotRunning  ? "not_running"
                      : gap.cause == GapCause::Explained ? "explained"
                                                         : "unexplained";
  return std::string(cause) + (gap.reason.empty() ? "" : " " + gap.reason) + " " +
         time::format_time_text(gap.from) + " " + time::format_time_text(gap.to);
}

// A start of the service on a fixture: its System log and lessons.json, a fake clock and a boot identity.
class ReconcileTest : public ::testing::Test {
 protected:
  // The clock reads WALL, SINCE_BOOT after the computer started, in boot BOOT.
  void start_at(std::string_view wall, milliseconds since_boot, std::uint32_t boot = 7) {
    // Each call builds a new clock, so a loop can restart at another wall time while the registry
    // and files from earlier iterations stay.
    clock = std::make_unique<testing::FakeClock>(at(wall), since_boot);
    // The default boot 7 matches the boot "7" that the tests write into lessons.json and
    // clock.json, so those marks count as this boot.
    ASSERT_TRUE(registry->set_value(kPrefetch, "BootId", platform::RegValue::dword(boot)));
  }

  void load(std::string_view fixture) {
    // The System records go into root.system_log(), which is the folder that build_event_query
    // reads and that other tests remove to simulate a missing log.
    const std::string folder = std::string(VANTORO_EVENTLOG_FIXTURES) + "/" + std::string(fixture);
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/System")) {
      std::filesystem::copy_file(entry.path(), root.system_log() + "/" + entry.path().filename().string());
    }
    ASSERT_TRUE(platform::create_directories(R"(C:\ProgramData\Vantoro\state)"));
    // If the fixture has no lessons.json, empty text is written, and gaps() then treats the start
    // as a fresh install.
    ASSERT_TRUE(platform::write_file(
        kLessonsFile, testing::read_or_empty(platform::windows_path_of(folder + "/lessons.json"))));
  }

  // The gaps of a start now, as text.
  std::vector<std::string> gaps(const EventLogReader& reader = build_event_query) {
    // Cleared first so that last_now only ever holds the trusted now of the latest call that
    // finished.
    last_now = std::nullopt;
    auto saved = json::from_text<records::Saved>(testing::read_or_empty(kLessonsFile));
    // An unreadable or empty lessons.json gives a default Saved. With no alive mark, AFreshInstall
    // shows this yields "off" from 1678-01-01 when the start is close to boot.
    const records::Saved state = saved ? *saved : records::Saved{};
    const std::string boot = read_boot_id(*registry);
    // Returns the trusted clock for this boot. GapsAreShiftedIntoTrustedTime shows that a
    // reference 30s ahead of the system moves both the gaps and now by 30s.
    auto trusted = load_clock_reference(boot, *clock);
    // Reads the member settings, so a test can change eventlog_retry before it calls gaps() or
    // gaps_with_pauses().
    const StartGaps found = find_start_gaps(state, boot, *trusted, settings, reader);
    last_now = found.now;
    std::vector<std::string> out;
    for (const Gap& gap : found.gaps) out.push_back(describe(gap));
    return out;
  }

  // Lena signed in at the console with her logbook open.
  void lena_at_console(bool locked = false) {
    // Gives Lena an account, so that reconcile_at_start writes into the logbook that facts()
    // reads.
    save_device_tokens({{std::string(kLena), std::string(64, 'a')}});
    ASSERT_TRUE(platform::write_console_stand_in({1, std::string(kLenaSid), false, {}, locked}));
  }

  // The facts appended to Lena's logbook as "kind reason from to [end reason]".
  std::vector<std::string> facts() {
    std::vector<std::string> out;
    const std::string path = std::string(kLogbookDir) + "\\" + std::string(kLena) + ".jsonl";
    for (const std::string& line : testing::lines_of(testing::read_or_empty(path))) {
      auto value = json::parse(line);
      const json::Value* fact = value ? value->find("fact") : nullptr;
      // Lines without a "fact" member are left out of the result.
      if (fact == nullptr) continue;
      std::string text;
      // Keys a fact lacks are skipped, so a fact without end_reason gives four words. Strings
      // appear bare, and any other value appears as its JSON text, for example null.
      for (const char* key : {"kind", "reason", "from", "to", "end_reason"}) {
        const json::Value* member = fact->find(key);
        if (member == nullptr) continue;
        if (!text.empty()) text += " ";
        text += member->as_string() != nullptr ? *member->as_string() : json::to_string(*member);
      }
      out.push_back(text);
    }
    return out;
  }

  // Runs a start on another thread (its waits need this one to move the clock), stepping the clock by the
  // retry pause after each of PAUSES queries; BEFORE_STEP runs before the clock moves after query N.
  std::vector<std::string> gaps_with_pauses(int pauses, const std::function<void(int)>& before_step = {}) {
    std::vector<std::string> found;
    // Atomic because the fallback loop below polls it while the start thread sets it.
    std::atomic<bool> done = false;
    std::thread start([&] {
      found = gaps(counting);
      done = true;
    });
    for (int pause = 1; pause <= pauses; ++pause) {
      // Checks both that query number PAUSE has happened and that the start now sleeps on the fake
      // clock. This way each advance lands inside that one pause.
      if (!testing::eventually([&] { return reads == pause && clock->waiters() >= 1; })) {
        ADD_FAILURE() << "no pause after query " << pause;
        // Let the start run to its end whatever it waits for.
        while (!done) clock->advance(settings.eventlog_retry);
        break;
      }
      // Runs while the start is blocked, so files written here are seen by the next query.
      if (before_step) before_step(pause);
      clock->advance(settings.eventlog_retry);
    }
    start.join();
    return found;
  }

  testing::TempRoot root;
  std::unique_ptr<platform::Registry> registry = platform::memory_registry();
  std::unique_ptr<testing::FakeClock> clock;
  StartSettings settings;
  std::optional<time::Instant> last_now;
  // The queries of the event log so far.
  std::atomic<int> reads = 0;
  // Forwards to build_event_query and counts each call. Tests use it to assert that the log was
  // never read (reads == 0) or was read an exact number of times.
  const EventLogReader counting = [this](time::Instant since) {
    ++reads;
    return build_event_query(since);
  };
};

// With no lessons.json, a start 2 minutes after boot counts everything back to the earliest
// instant as off. The same start 10 minutes after boot gives no gap at all.
TEST_F(ReconcileTest, AFreshInstallCountsAsOffOnlyRightAfterBoot) {
  start_at("2026-09-01T07:57:00Z", 2min);
  EXPECT_EQ(gaps(),
            std::vector<std::string>{"explained off 1678-01-01T00:00:00.000Z 2026-09-01T07:57:00.000Z"});
  start_at("2026-09-01T08:05:00Z", 10min);
  EXPECT_EQ(gaps(), std::vector<std::string>{});
}

TEST_F(ReconcileTest, ACleanStopAndRestartIsNotRunningFromTheStop) {
  start_at("2026-09-01T10:00:00Z", 3h + 5min);
  load("clean_restart");
  EXPECT_EQ(gaps(),
            std::vector<std::string>{"not_running 2026-09-01T09:59:20.000Z 2026-09-01T10:00:00.000Z"});
  lena_at_console();
  // Uses the default reader, build_event_query. The not_running gap comes back as a protection_off
  // fact with reason vantoro_stopped.
  reconcile_at_start(*clock, *registry, settings);
  EXPECT_EQ(facts(), std::vector<std::string>{
                         "protection_off vantoro_stopped 2026-09-01T09:59:20.000Z 2026-09-01T10:00:00.000Z"});
}

TEST_F(ReconcileTest, AKilledServiceIsDownFromTheManagersRecordOfIt) {
  start_at("2026-09-01T10:00:00Z", 3h + 5min);
  load("killed");
  // The gap starts at the fixture's record of the kill, 09:58:30.125, which is to the millisecond.
  EXPECT_EQ(gaps(),
            std::vector<std::string>{"not_running 2026-09-01T09:58:30.125Z 2026-09-01T10:00:00.000Z"});
  lena_at_console();
  reconcile_at_start(*clock, *registry, settings);
  EXPECT_EQ(facts(), std::vector<std::string>{
                         "protection_off vantoro_stopped 2026-09-01T09:58:30.125Z 2026-09-01T10:00:00.000Z"});
}

TEST_F(ReconcileTest, GapsAreShiftedIntoTrustedTime) {
  start_at("2026-09-01T10:00:00Z", 3h + 5min);
  load("killed");
  const auto system = std::chrono::time_point_cast<std::chrono::nanoseconds>(clock->wall_now());
  // The server time is the system time plus 30s at the present tick count in boot "7", so trusted
  // time runs 30s ahead: the gap's 09:58:30.125 becomes 09:59:00.125, and now becomes 10:00:30.
  save_clock_reference(records::Reference{system + 30s, tick_count_ms(*clock), "7", false});
  EXPECT_EQ(gaps(),
            std::vector<std::string>{"not_running 2026-09-01T09:59:00.125Z 2026-09-01T10:00:30.000Z"});
  EXPECT_EQ(last_now, at("2026-09-01T10:00:30Z"));
}

TEST_F(ReconcileTest, AClockSetForwardWhileDownIsImplausibleOverTheTicksAndTheLogIsNotRead) {
  start_at("2026-09-01T10:03:00Z", 3h + 5min);
  load("clock_forward");
  EXPECT_EQ(gaps(counting),
            std::vector<std::string>{
                "unexplained implausible_time 2026-09-01T10:02:20.000Z 2026-09-01T10:03:00.000Z"});
  // An implausible clock ends the start before any event-log query.
  EXPECT_EQ(reads, 0);
}

TEST_F(ReconcileTest, AClockThatReadsBeforeTheAliveMarkIsImplausibleAndTheLogIsNotRead) {
  // Another boot: the ticks since boot.
  start_at("2026-09-01T09:30:00Z", 3min, 8);
  load("clock_set_back");
  EXPECT_EQ(gaps(counting),
            std::vector<std::string>{
                "unexplained implausible_time 2026-09-01T09:27:00.000Z 2026-09-01T09:30:00.000Z"});
  // The same boot, set back by less than the wall clock and the ticks disagree by: the ticks since the mark.
  ASSERT_TRUE(platform::write_file(kLessonsFile,
                                   R"({"alive":{"at":"2026-09-01T10:00:00Z","boot":"7","mono":10000}})"));
  // In the same boot, the mark's tick count is 10000 and the present one is 20s = 20000, so 10s
  // passed. The gap therefore starts at 09:59:30 − 10s = 09:59:20, not at the mark's later wall
  // time.
  start_at("2026-09-01T09:59:30Z", 20s, 7);
  EXPECT_EQ(gaps(counting),
            std::vector<std::string>{
                "unexplained implausible_time 2026-09-01T09:59:20.000Z 2026-09-01T09:59:30.000Z"});
  EXPECT_EQ(reads, 0);
}

// The tick count of the alive mark as lessons.json gives it: one beyond the present count (damage, since the
// count only grows within a boot) counts no ticks, also where it no longer fits a signed count.
TEST_F(ReconcileTest, AnAliveMarksTickCountBeyondThePresentOneCountsNoTicks) {
  struct Case {
    std::string_view mono;
    std::string_view from;
  };
  // The count 10000 gives 10s of ticks. The count 20001 is above the present 20000, and so are the
  // values at and beyond the signed 64-bit maximum up to the unsigned maximum; each of these
  // counts zero ticks, so the gap starts and ends at 09:59:30.
  for (const Case& c : {Case{"10000", "2026-09-01T09:59:20.000Z"}, Case{"20001", "2026-09-01T09:59:30.000Z"},
                        Case{"9223372036854775807", "2026-09-01T09:59:30.000Z"},
                        Case{"9223372036854775808", "2026-09-01T09:59:30.000Z"},
                        Case{"13835058055282163712", "2026-09-01T09:59:30.000Z"},
                        Case{"18446744073709551615", "2026-09-01T09:59:30.000Z"}}) {
    SCOPED_TRACE(c.mono);
    ASSERT_TRUE(platform::create_directories(R"(C:\ProgramData\Vantoro\state)"));
    ASSERT_TRUE(platform::write_file(
        kLessonsFile,
        R"({"alive":{"at":"2026-09-01T10:00:00Z","boot":"7","mono":)" + std::string(c.mono) + "}}"));
    start_at("2026-09-01T09:59:30Z", 20s, 7);
    EXPECT_EQ(gaps(), std::vector<std::string>{"unexplained implausible_time " + std::string(c.from) +
                                               " 2026-09-01T09:59:30.000Z"});
  }
}

// An alive mark of this boot that lessons.json dates centuries away: implausible, although the wall clock's
// move since it does not fit in nanoseconds.
TEST_F(ReconcileTest, AnAliveMarkCenturiesAwayIsImplausible) {
  // These marks lie near or at the earliest instant and near the top of the nanosecond range. Each
  // still gives the 10s tick gap, and no mark reaches the event log.
  for (std::string_view mark : {"1678-01-01T00:00:00Z", "1700-01-01T00:00:00Z", "2261-12-31T23:59:59Z"}) {
    SCOPED_TRACE(mark);
    ASSERT_TRUE(platform::create_directories(R"(C:\ProgramData\Vantoro\state)"));
    ASSERT_TRUE(platform::write_file(
        kLessonsFile, R"({"alive":{"at":")" + std::string(mark) + R"(","boot":"7","mono":10000}})"));
    start_at("2026-09-01T09:59:30Z", 20s, 7);
    EXPECT_EQ(gaps(counting),
              std::vector<std::string>{"unexplained implausible_time 2026-09-01T09:59:20.000Z "
                                       "2026-09-01T09:59:30.000Z"});
  }
  EXPECT_EQ(reads, 0);
}

// A clock.json of this boot that puts the trusted clock further from the computer's than a span holds: the
// start counts as implausible in the trusted time. Within the span, the computer's times are shifted into it.
TEST_F(ReconcileTest, ATrustedClockCenturiesFromTheComputersMakesTheStartImplausible) {
  const struct {
    std::string_view server;
    std::vector<std::string> gaps;
  } cases[] = {
      {"1700-01-01T00:00:00Z",
       {"unexplained implausible_time 1699-12-31T23:59:55.000Z 1700-01-01T00:00:10.000Z"}},
      {"2261-12-31T00:00:00Z", {"unexplained log_cleared 2261-12-30T23:59:40.000Z 2261-12-31T00:00:10.000Z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    ASSERT_TRUE(platform::create_directories(R"(C:\ProgramData\Vantoro\state)"));
    ASSERT_TRUE(platform::write_file(kClockFile, R"({"server":")" + std::string(c.server) +
                                                     R"(","mono":10000,"boot":"7","local":false})"));
    ASSERT_TRUE(platform::write_file(kLessonsFile,
                                     R"({"alive":{"at":"2026-09-01T09:59:00Z","boot":"7","mono":5000}})"));
    start_at("2026-09-01T09:59:30Z", 20s, 7);
    EXPECT_EQ(gaps(counting), c.gaps);
    EXPECT_EQ(last_now, at(c.server) + 10s);
  }
}

TEST_F(ReconcileTest, AnOrderlyShutdownIsOffThroughTheLogonScreen) {
  start_at("2026-09-01T08:00:00Z", 5min, 7);
  load("shutdown_and_boot");
  // Off runs from the shutdown record to 07:58, and the service then counts as not running until
  // now.
  EXPECT_EQ(gaps(), (std::vector<std::string>{
                        "explained off 2026-08-31T18:00:00.000Z 2026-09-01T07:58:00.000Z",
                        "not_running 2026-09-01T07:58:00.000Z 2026-09-01T08:00:00.000Z",
                    }));
}

TEST_F(ReconcileTest, APowerCutWaitsForTheUncleanStartsRecordAndIsUnexplained) {
  start_at("2026-09-01T08:00:00Z", 5min, 7);
  load("power_cut");
  const auto found = gaps_with_pauses(3, [&](int pause) {
    // Queries 1 to 3 see the unclean start without its Kernel-Power 41 record. The record is
    // written before the third step, so the fourth query is complete.
    if (pause < 3) return;
    std::ofstream(root.system_log() + "/003a.xml")
        << "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
           "<Provider Name='Microsoft-Windows-Kernel-Power' Guid='{331c3b3a-2005-44c2-ac5e-77220c37d6b4}'/>"
           "<EventID>41</EventID><Version>9</Version><Level>1</Level><Task>63</Task>"
           "<TimeCreated SystemTime='2026-09-01T07:55:10.1000000Z'/><Channel>System</Channel></System>"
           "<EventData><Data Name='BugcheckCode'>0</Data><Data "
           "Name='SleepInProgress'>0</Data></EventData></Event>";
  });
  // The three steps moved now from 08:00:00 to 08:00:03, which is the end of the last gap.
  EXPECT_EQ(reads, 4);
  EXPECT_EQ(found, (std::vector<std::string>{
                       "unexplained unclean_shutdown 2026-08-31T17:30:00.000Z 2026-09-01T07:55:00.000Z",
                       "explained off 2026-09-01T07:55:00.000Z 2026-09-01T07:58:00.000Z",
                       "not_running 2026-09-01T07:58:00.000Z 2026-09-01T08:00:03.000Z",
                   }));
}

TEST_F(ReconcileTest, AMissingLogIsWaitedForTwentyTimesAndThenCleared) {
  start_at("2026-09-01T10:00:00Z", 3h + 5min);
  load("killed");
  std::filesystem::remove_all(root.system_log());
  settings.eventlog_retry = 250ms;
  // One first query plus one query after each of the 20 pauses makes 21 queries, and 20 × 250ms
  // moves now to 10:00:05. Without records, the gap starts at 09:58:00, earlier than the
  // 09:58:30.125 taken from the log.
  const auto found = gaps_with_pauses(20);
  EXPECT_EQ(reads, 21);
  EXPECT_EQ(found, std::vector<std::string>{
                       "unexplained log_cleared 2026-09-01T09:58:00.000Z 2026-09-01T10:00:05.000Z"});
}

TEST_F(ReconcileTest, SleepReportedTwiceCountsOnce) {
  start_at("2026-09-01T13:00:00Z", 6h + 5min);
  load("sleep");
  // Two reports of one sleep give a single sleep interval from 12:00 to 12:45, with no doubled or
  // split gap.
  EXPECT_EQ(gaps(), (std::vector<std::string>{
                        "not_running 2026-09-01T11:59:00.000Z 2026-09-01T12:00:00.000Z",
                        "explained sleep 2026-09-01T12:00:00.000Z 2026-09-01T12:45:00.000Z",
                        "not_running 2026-09-01T12:45:00.000Z 2026-09-01T13:00:00.000Z",
                    }));
}

TEST_F(ReconcileTest, OffOutranksSleep) {
  start_at("2026-09-01T13:00:00Z", 20min, 7);
  load("hibernate");
  // Where off and sleep overlap, off wins, and only 12:00 to 12:01 remains sleep.
  EXPECT_EQ(gaps(), (std::vector<std::string>{
                        "not_running 2026-09-01T11:59:00.000Z 2026-09-01T12:00:00.000Z",
                        "explained sleep 2026-09-01T12:00:00.000Z 2026-09-01T12:01:00.000Z",
                        "explained off 2026-09-01T12:01:00.000Z 2026-09-01T12:44:00.000Z",
                        "not_running 2026-09-01T12:44:00.000Z 2026-09-01T13:00:00.000Z",
                    }));
}

TEST_F(ReconcileTest, ALogClearedAfterTheAliveMarkIsOneGapWithoutRecord) {
  start_at("2026-09-01T10:00:00Z", 3h + 5min);
  load("cleared");
  EXPECT_EQ(gaps(), std::vector<std::string>{
                        "unexplained log_cleared 2026-09-01T09:00:00.000Z 2026-09-01T10:00:00.000Z"});
  lena_at_console();
  reconcile_at_start(*clock, *registry, settings);
  // A log_cleared gap becomes a no_record fact with the same span.
  EXPECT_EQ(facts(), std::vector<std::string>{
                         "no_record log_cleared 2026-09-01T09:00:00.000Z 2026-09-01T10:00:00.000Z"});
}

}  // namespace
}  // namespace vantoro::service

namespace vantoro::service {
namespace {

TEST_F(ReconcileTest, NobodySignedInAfterAFreshBootKeepsTheDeviceIdleFromTheEarliestInstantAcrossStarts) {
  start_at("2026-09-01T07:57:00Z", 2min);
  ASSERT_TRUE(platform::write_console_stand_in({1, std::nullopt, false, {}, false}));
  reconcile_at_start(*clock, *registry, settings);
  auto first = json::from_text<records::Saved>(testing::read_or_empty(kLessonsFile));
  ASSERT_TRUE(first) << first.message();
  ASSERT_TRUE(first->idle);
  EXPECT_EQ(first->idle->since, time::kEarliestInstant);
  EXPECT_EQ(first->idle->reason, "off");

  // The next start reads the alive mark back: the (empty) log decides, so the phase ends at the mark and a
  // "signed_out" one begins now. Had the file not read, the start would again count as fresh, "off" from the
  // earliest instant.
  clock->advance(1min);
  const auto ledger = reconcile_at_start(*clock, *registry, settings);
  // The second start begins the idle phase at its own now, 07:58, because the first start moved
  // the alive mark on.
  EXPECT_EQ(ledger->state.saved.idle, (records::Idle{at("2026-09-01T07:58:00Z"), "signed_out"}));
  auto second = json::from_text<records::Saved>(testing::read_or_empty(kLessonsFile));
  ASSERT_TRUE(second) << second.message();
  EXPECT_EQ(second->alive->at, at("2026-09-01T07:58:00Z"));
}

TEST(EventLogComplete, WaitsForEveryUncleanStartsKernelPowerRecordAndForAStartInAnotherBoot) {
  const auto record = [](std::string_view provider, std::uint32_t id) {
    // Every record has the same time; only the provider and the event ID decide these cases.
    return EventRecord{std::string(provider), id, at("2026-09-01T08:00:00Z"), {}};
  };
  const EventRecord stop = record("Microsoft-Windows-Kernel-General", 13);
  const EventRecord start = record("Microsoft-Windows-Kernel-General", 12);
  const EventRecord unclean = record("Microsoft-Windows-Kernel-Power", 41);
  const EventRecord other = record("Microsoft-Windows-Winlogon", 7001);
  const struct {
    const char* name;
    std::optional<EventQueryResult> result;
    bool same_boot;
    bool complete;
  } cases[] = {
      {"no log", std::nullopt, true, false},
      {"nothing, same boot", EventQueryResult{}, true, true},
      {"nothing, another boot", EventQueryResult{}, false, false},
      {"stop and start", EventQueryResult{{stop, other, start}, {}}, false, true},
      {"unclean start", EventQueryResult{{start, other}, {}}, false, false},
      {"unclean start and its record", EventQueryResult{{start, unclean}, {}}, false, true},
      {"two unclean starts, one record", EventQueryResult{{start, start, unclean}, {}}, false, false},
      {"two unclean starts with records", EventQueryResult{{start, unclean, start, unclean}, {}}, false,
       true},
      {"clean then unclean start", EventQueryResult{{stop, start, start}, {}}, false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(event_log_complete(c.result, c.same_boot), c.complete) << c.name;
}

}  // namespace
}  // namespace vantoro::service
