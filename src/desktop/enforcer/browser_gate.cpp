/*
 * Keeps two tables, each behind its own mutex: the gate set of held-back executable names, and
 * timed releases keyed by the same names. A release is granted only to a gated name or to one
 * whose release still runs. It lasts release_period_ on the clock's tick count, while its reported
 * end comes from the wall clock in Unix milliseconds. Expired entries stay in the map, but
 * running() treats them as absent until a renewal overwrites them or end_all_releases clears the
 * map.
 */
#include "desktop/enforcer/browser_gate.h"

namespace vantoro::desktop::enforcer {

bool BrowserGate::is_gated_browser(std::string_view exe) const {
  std::lock_guard lock(gate_mutex_);
  return gated_.contains(exe);
}

const BrowserGate::Release* BrowserGate::running(std::string_view exe) const {
  auto it = releases_.find(std::string(exe));
  // The deadline is exclusive: a release made at tick 0 with a 90 s period ends once the tick
  // count reaches 90 000 ms.
  if (it == releases_.end() || clock_.tick_count() >= it->second.deadline) return nullptr;
  return &it->second;
}

bool BrowserGate::is_browser_released(std::string_view exe) const {
  std::lock_guard lock(release_mutex_);
  return running(exe) != nullptr;
}

std::optional<std::uint64_t> BrowserGate::lookup_browser_release(std::string_view exe) const {
  std::lock_guard lock(release_mutex_);
  const Release* release = running(exe);
  if (release == nullptr) return std::nullopt;
  return release->released_until;
}

Result<std::uint64_t> BrowserGate::release_browser(std::string_view exe) {
  if (!is_gated_browser(exe) && !is_browser_released(exe)) {
    return make_error(std::string(exe) + " ist nicht gesperrt");
  }
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_.wall_now().time_since_epoch()).count();
  // A clock set before 1970 counts as the epoch itself.
  const std::uint64_t released_until = static_cast<std::uint64_t>(since_epoch > 0 ? since_epoch : 0) +
                                       static_cast<std::uint64_t>(release_period_.count());
  std::lock_guard lock(release_mutex_);
  releases_[std::string(exe)] = Release{clock_.tick_count() + release_period_, released_until};
  return released_until;
}

void BrowserGate::replace_gate_set(std::set<std::string> gated) {
  std::lock_guard lock(gate_mutex_);
  // The transparent comparator lets contains() look up a string_view without building a string.
  gated_ = std::set<std::string, std::less<>>(gated.begin(), gated.end());
}

void BrowserGate::end_all_releases() {
  std::lock_guard lock(release_mutex_);
  releases_.clear();
}

std::set<std::string> BrowserGate::gate_set() const {
  std::lock_guard lock(gate_mutex_);
  return {gated_.begin(), gated_.end()};
}

BrowserGate& browser_gate() {
  static BrowserGate gate(platform::system_clock());
  return gate;
}

}  // namespace vantoro::desktop::enforcer
