#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "desktop/commands/app_handle.h"
#include "desktop/core/console.h"
#include "desktop/core/pipe_records.h"
#include "desktop/enforcer/browser_gate.h"
#include "desktop/enforcer/browser_profiles.h"
#include "desktop/enforcer/snapshot.h"
#include "desktop/enforcer/window_inspection.h"
#include "platform/clock.h"
#include "shared/records/ipc_command.h"

// The enforcer: every cycle it keeps the service informed that the app is alive, follows the service's
// enforcement state, reports the browsers it gates, and minimises what the state blocks on the screen.
namespace vantoro::desktop::enforcer {

inline constexpr std::string_view kLessonChangedEvent = "lesson-changed";
inline constexpr std::string_view kExtGateChangedEvent = "ext-gate-changed";
inline constexpr std::string_view kAppBlockedEvent = "app-blocked";
inline constexpr std::string_view kQuitDuringLesson = "Beenden (nach der Lektion)";

struct EnforcerPeriods {
  std::chrono::milliseconds cycle{500};
  std::chrono::milliseconds heartbeat{10'000};
  std::chrono::milliseconds heartbeat_retry{2'000};     // after a failed exchange
  std::chrono::seconds poll{2};                         // whole seconds since the last poll
  std::chrono::seconds gate_report{10};                 // whole seconds since the last delivered gate report
  std::chrono::milliseconds announce_cooldown{10'000};  // per program, strictly more than this
  std::uint32_t prune_every_turns = 100;
  std::chrono::seconds prune_age{60};
  std::uint32_t retry_line_every_turns = 20;
};

// One request and its reply, or the client's error text.
using Exchange = std::function<Result<Reply>(const records::IpcCommand&)>;
using ProfileLister = std::function<ProfileList(std::string_view exe)>;

struct EnforcerParts {
  Exchange exchange;
  Desktop desktop;
  AppHandle& app;
  platform::Clock& clock;
  Console& console;
  BrowserGate& gate;
  ProfileLister profiles;
  std::atomic<bool>& session_active;  // written after every successful poll
  EnforcerPeriods periods{};
};

class Enforcer {
 public:
  explicit Enforcer(EnforcerParts parts);

  // One turn after the cycle's sleep: heartbeat, poll, gate report, sweep and the foreground window.
  void turn();
  // The cycle's sleep. While enforcement is on, a window that comes to the foreground meanwhile is examined
  // at once where the desktop says so, rather than up to a cycle later.
  void rest();
  // Rests a cycle and takes a turn, forever.
  [[noreturn]] void run();

  const EnforcerSnapshot& snapshot() const { return snapshot_; }

  // The browsers to gate under SNAPSHOT: website blocking on, found, not blocked as a program, not released,
  // and a profile without the extension.
  std::set<std::string> collect_gated_browsers(const EnforcerSnapshot& snapshot);

 private:
  using Instant = platform::Ticks;
  Instant now() { return parts_.clock.interrupt_time(); }
  void heartbeat();
  void poll();
  void apply(const records::response::EnforcementState& state);
  void report_gate(const std::set<std::string>& gated);
  void act_on_foreground();
  // Takes an announcement of NAME at T when its cool-down allows one.
  bool announce(const std::string& name, Instant t);
  void prune_cooldown();

  EnforcerParts parts_;
  EnforcerSnapshot snapshot_;
  Instant next_heartbeat_at_;
  std::optional<Instant> last_poll_at_;
  Instant last_gate_sent_at_;
  std::uint32_t turn_ = 0;
  std::uint32_t last_poll_turn_ = 0;
  std::unordered_map<std::string, Instant> minimise_cooldown_;
  bool gate_resend_pending_ = false;
  bool sweep_pending_ = false;
  std::optional<platform::WindowHandle> examined_foreground_;  // by the last foreground check
};

// The debug form of a set of names: {"a", "b"}.
std::string debug_set(const std::set<std::string>& names);

}  // namespace vantoro::desktop::enforcer
