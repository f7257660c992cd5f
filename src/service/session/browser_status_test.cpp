/*
 * Table tests for the status list at a fixed monotonic now of 1000 s. Each case gives extension
 * sightings as seconds before now, the browsers seen earlier, the running programs, and the
 * session's activity, mode, app list and gated browsers. It then compares the overall state and
 * the entries, which come in name order. The cases at 30, 90 and 100 seconds put the freshness
 * bound between 30 and 90 seconds, with 90 already stale. Further tests cover a sighting in the
 * future and the log lines.
 */
#include "service/session/browser_status.h"

#include <gtest/gtest.h>

#include "testing/log_capture.h"

namespace vantoro::service {
namespace {

using std::chrono::seconds;
constexpr platform::Ticks kNow = seconds(1000);

using Entries = std::vector<records::BrowserHealth>;

struct Case {
  std::string name;
  std::map<std::string, std::uint64_t> last_seen;  // exe -> seconds ago
  std::set<std::string> seen;
  std::set<std::string> running;
  bool active = false;
  std::string mode = "allowlist";
  std::vector<std::string> apps;
  std::set<std::string> gated;
  std::string overall;
  Entries entries;
};

TEST(BrowserStatus, EachBrowserGetsItsStatusAndTheWorstSetsTheOverall) {
  // In the allowlist case only chrome.exe is listed, so the other known browsers join as
  // candidates through the session and show blocked. The running chrome.exe has no extension, so
  // it still sets the overall state to gap.
  const std::vector<Case> cases = {
      {"nothing known", {}, {}, {}, false, "allowlist", {}, {}, "unknown", {}},
      {"fresh extension",
       {{"chrome.exe", 30}},
       {},
       {"chrome.exe"},
       false,
       "allowlist",
       {},
       {},
       "active",
       {{"chrome.exe", "protected"}}},
      {"stale extension",
       {{"chrome.exe", 100}},
       {},
       {"chrome.exe"},
       false,
       "allowlist",
       {},
       {},
       "gap",
       {{"chrome.exe", "gap"}}},
      {"exactly 90 s is stale",
       {{"chrome.exe", 90}},
       {},
       {},
       false,
       "allowlist",
       {},
       {},
       "unknown",
       {{"chrome.exe", "idle"}}},
      {"protected while not running",
       {{"firefox.exe", 10}},
       {},
       {},
       false,
       "allowlist",
       {},
       {},
       "active",
       {{"firefox.exe", "protected"}}},
      {"seen long ago, not running",
       {},
       {"brave.exe"},
       {"notepad.exe"},
       false,
       "allowlist",
       {},
       {},
       "unknown",
       {{"brave.exe", "idle"}}},
      {"allowlist session blocks the unlisted browsers",
       {},
       {},
       {"chrome.exe"},
       true,
       "allowlist",
       {"chrome.exe"},
       {},
       "gap",
       {{"brave.exe", "blocked"},
        {"chrome.exe", "gap"},
        {"firefox.exe", "blocked"},
        {"msedge.exe", "blocked"}}},
      {"gated beats a fresh extension",
       {{"msedge.exe", 1}},
       {},
       {"msedge.exe"},
       true,
       "blocklist",
       {},
       {"msedge.exe"},
       "unknown",
       {{"msedge.exe", "blocked"}}},
      {"gating counts only during a session",
       {},
       {},
       {"msedge.exe"},
       false,
       "blocklist",
       {},
       {"msedge.exe"},
       "gap",
       {{"msedge.exe", "gap"}}},
  };
  for (const Case& c : cases) {
    SessionState state;
    // Ages are subtracted from kNow, so an age of 30 becomes a sighting at 970 s.
    for (const auto& [exe, ago] : c.last_seen) state.ext_last_seen[exe] = kNow - seconds(ago);
    state.ext_seen = c.seen;
    state.active = c.active;
    state.persisted.mode = c.mode;
    state.persisted.app_list = c.apps;
    state.gated_browsers = c.gated;
    StatusList list = build_status_list(state, c.running, kNow);
    EXPECT_EQ(list.overall, c.overall) << c.name;
    EXPECT_EQ(list.entries, c.entries) << c.name;
  }
}

TEST(BrowserStatus, ATickInTheFutureCountsAsJustSeen) {
  SessionState state;
  state.ext_last_seen["chrome.exe"] = kNow + seconds(500);
  // 1500 s is later than now, so the freshness test holds and one protected browser makes the
  // state active.
  EXPECT_EQ(build_status_list(state, {}, kNow).overall, "active");
}

TEST(BrowserStatus, LogsOnlyWhatChanged) {
  SessionState state;
  state.ext_last_seen["chrome.exe"] = kNow;
  auto log = [&](platform::Ticks now) {
    return vantoro::testing::logged([&] { (void)log_status_list(state, {"chrome.exe"}, now); });
  };
  EXPECT_EQ(log(kNow), "[SERVICE][INFO] Browser-Schutz chrome.exe: protected\n");
  EXPECT_EQ(log(kNow), "");
  // A second call at the same time logs nothing. At 1200 s the sighting is 200 s old, and
  // chrome.exe still runs, so only the change to gap is logged.
  EXPECT_EQ(log(kNow + seconds(200)), "[SERVICE][INFO] Browser-Schutz chrome.exe: gap\n");
}

}  // namespace
}  // namespace vantoro::service
