#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/clock.h"
#include "shared/result.h"

// The browsers held back for a missing protection extension (the gate set, which only the enforcer writes)
// and the timed releases that let the student install it (the release map). Each table has its own mutex; no
// operation holds both.
namespace vantoro::desktop::enforcer {

inline constexpr std::chrono::seconds kReleasePeriod{90};

class BrowserGate {
 public:
  // RELEASE_PERIOD is how long a release runs, on CLOCK's tick count.
  explicit BrowserGate(platform::Clock& clock, std::chrono::milliseconds release_period = kReleasePeriod)
      : clock_(clock), release_period_(release_period) {}

  // Whether the gate set holds EXE (exact bytes).
  bool is_gated_browser(std::string_view exe) const;
  // Whether a release of EXE is running.
  bool is_browser_released(std::string_view exe) const;
  // The end of a running release of EXE in Unix milliseconds; nothing when none runs.
  std::optional<std::uint64_t> lookup_browser_release(std::string_view exe) const;
  // Releases EXE (lower-cased by the caller), also renewing a running release, and answers its end in Unix
  // milliseconds. A browser that is neither gated nor released: "{} ist nicht gesperrt", nothing changed.
  Result<std::uint64_t> release_browser(std::string_view exe);

  // The enforcer's side: the whole gate set anew, and every release ended.
  void replace_gate_set(std::set<std::string> gated);
  void end_all_releases();
  std::set<std::string> gate_set() const;

 private:
  struct Release {
    std::chrono::milliseconds deadline;  // on the tick count
    std::uint64_t released_until = 0;    // Unix milliseconds, for the page
  };
  const Release* running(std::string_view exe) const;  // release_mutex_ held

  platform::Clock& clock_;
  std::chrono::milliseconds release_period_;
  mutable std::mutex gate_mutex_;
  std::set<std::string, std::less<>> gated_;
  mutable std::mutex release_mutex_;
  std::unordered_map<std::string, Release> releases_;
};

// The process's tables, on the machine's clock.
BrowserGate& browser_gate();

}  // namespace vantoro::desktop::enforcer
