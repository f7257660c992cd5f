#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "service/runtime/desktop_app.h"
#include "service/runtime/settings.h"
#include "service/runtime/stop_signal.h"
#include "service/session/session_state.h"
#include "shared/time/instant.h"

// The timer and watchdog thread: lesson end and planned lesson start, the emergency-stop marker,
// the session countdown, and the desktop application's watch with its relaunch.
namespace vantoro::service {

// The desktop application as the timer thread last judged it.
enum class UiState { Responsive = 0, Unresponsive = 1, Gone = 2 };

// What the thread asks of the ledger and the system, so that its decisions are tested on a fake
// clock without processes or lessons.
class TimerSystem {
 public:
  virtual ~TimerSystem() = default;
  // Its sleeps and its monotonic ticks.
  virtual platform::Clock& clock() = 0;
  virtual time::Instant clock_now() = 0;

  // The ledger: each call takes the ledger's lock itself.
  virtual bool lesson_current() = 0;
  virtual void ledger_tick() = 0;
  virtual std::optional<LessonOccurrence> take_pending_lesson() = 0;
  virtual void wake_lesson_poll() = 0;
  virtual void report_emergency_stop() = 0;
  virtual void report_protection_lapse(UiState ui, std::optional<time::Instant> unresponsive_since,
                                       bool browser_gap) = 0;

  // The running programs (lower-case names) and the desktop application, which is started again without
  // "--autostart".
  virtual std::set<std::string> running_exe_set() = 0;
  virtual DesktopApp& desktop_app() = 0;
};

class TimerThread {
 public:
  TimerThread(TimerSettings settings, TimerSystem& system, SharedSessionState& session, StopReceiver stop);

  // Sleeps a cycle, then runs it, until the stop signal.
  void run();
  // One cycle after its sleep.
  void run_cycle();

  std::uint64_t cycles() const { return cycles_; }

 private:
  struct UiWatch {
    UiState state = UiState::Responsive;
    std::optional<time::Instant> unresponsive_since;
    std::vector<std::uint32_t> pids;
    platform::Ticks last_heartbeat{};
  };

  void end_lesson_when_over();
  void start_pending_lesson();
  bool emergency_stop();
  UiWatch judge_ui(platform::Ticks now);
  void watch_ui_and_browsers(bool lesson_current, bool active);
  bool launch_due(platform::Ticks now) const;
  void launch(platform::Ticks now);
  void count_down();
  platform::Ticks now() { return system_.clock().interrupt_time(); }

  TimerSettings settings_;
  TimerSystem& system_;
  SharedSessionState& session_;
  StopReceiver stop_;

  std::uint64_t cycles_ = 0;
  std::optional<platform::Ticks> last_launch_;
  std::chrono::seconds backoff_{0};
  bool pause_logged_ = false;
  // The emergency-stop marker outlived its removal.
  bool marker_stuck_ = false;
  // A marker of an untrusted owner is there and has been logged.
  bool untrusted_marker_logged_ = false;
};

}  // namespace vantoro::service
