/*
 * Works out for each browser whether the extension protects it, and the worst state across them.
 * Candidates are the browsers with an extension sighting, plus the known browsers that run or that
 * the session holds. Each candidate gets one status, and a later rule beats an earlier one.
 * log_status_list then logs only the statuses that differ from what the state last logged.
 */
#include "service/session/browser_status.h"

#include <algorithm>

#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "shared/rules/block_policy.h"

namespace vantoro::service {
namespace {

bool extension_fresh(const SessionState& state, const std::string& exe, platform::Ticks now) {
  auto seen = state.ext_last_seen.find(exe);
  // Fresh means strictly before the last sighting plus kExtensionFresh, so a sighting stamped in
  // the future is always fresh.
  return seen != state.ext_last_seen.end() && now < seen->second + kExtensionFresh;
}

// During a session a browser that the app rule blocks or that the desktop application gated
// cannot browse at all, so it is no gap.
bool held_by_session(const SessionState& state, const std::string& exe) {
  return state.active && (rules::should_block_process(state.persisted.mode, state.persisted.app_list, exe) ||
                          state.gated_browsers.contains(exe));
}

}  // namespace

StatusList build_status_list(const SessionState& state, const std::set<std::string>& running,
                             platform::Ticks now) {
  std::set<std::string> candidates(state.ext_seen);
  for (const auto& [exe, tick] : state.ext_last_seen) candidates.insert(exe);
  for (std::string_view browser : kBrowserExes) {
    const std::string exe(browser);
    if (running.contains(exe) || held_by_session(state, exe)) candidates.insert(exe);
  }

  StatusList list;
  bool gap = false;
  bool protected_any = false;
  for (const std::string& exe : candidates) {
    // Overrides in order: running without an extension is a gap, a fresh extension makes it
    // protected, and being held by the session makes it blocked whatever came before.
    std::string status = running.contains(exe) ? "gap" : "idle";
    if (extension_fresh(state, exe, now)) status = "protected";
    if (held_by_session(state, exe)) status = "blocked";
    gap = gap || status == "gap";
    protected_any = protected_any || status == "protected";
    list.entries.push_back({exe, std::move(status)});
  }
  // One gap outweighs any protection; with only idle or blocked browsers the state is unknown.
  list.overall = gap ? "gap" : protected_any ? "active" : "unknown";
  return list;
}

StatusList log_status_list(SessionState& state, const std::set<std::string>& running, platform::Ticks now) {
  StatusList list = build_status_list(state, running, now);
  for (const records::BrowserHealth& entry : list.entries) {
    // operator[] makes an empty entry for a browser never logged, and no status is empty, so its
    // first status is always logged.
    auto& logged = state.logged_browser_status[entry.exe];
    if (logged == entry.status) continue;
    log_info("Browser-Schutz " + entry.exe + ": " + entry.status);
    logged = entry.status;
  }
  return list;
}

}  // namespace vantoro::service
