#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "service/runtime/settings.h"
#include "service/runtime/stop_signal.h"
#include "service/session/session_state.h"
#include "service/session/ui_launch.h"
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
  virtual std::optional<PlannedLesson> take_pending_lesson() = 0;
  virtual void wake_lesson_poll() = 0;
  virtual void report_emergency_stop() = 0;
  virtual void report_protection_lapse(UiState ui, std::optional<time::Instant> unresponsive_since,
                                       bool browser_gap) = 0;

  // The desktop application's processes, in snapshot order, and the running programs.
  virtual std::vector<std::uint32_t> running_ui_pids() = 0;
  virtual std::set<std::string> running_exe_set() = 0;
  // Ends PID when it still runs the desktop application and waits up to WAIT for it.
  virtual void end_ui_process(std::uint32_t pid, std::uint32_t exit_code, std::chrono::milliseconds wait) = 0;
  // launch_ui_in_session without "--autostart".
  virtual UiLaunch launch_ui() = 0;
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
    std::uint64_t heartbeat_age = 0;  // ticks
  };

  void end_lesson_when_over();
  void start_pending_lesson();
  bool emergency_stop();
  UiWatch judge_ui(std::uint64_t ticks);
  void watch_ui_and_browsers(bool lesson_current, bool active);
  bool launch_due(std::uint64_t ticks) const;
  void launch(std::uint64_t ticks);
  void count_down();
  std::uint64_t ticks() { return system_.clock().interrupt_time_100ns(); }

  TimerSettings settings_;
  TimerSystem& system_;
  SharedSessionState& session_;
  StopReceiver stop_;

  std::uint64_t cycles_ = 0;
  std::optional<std::uint64_t> last_launch_;  // ticks
  std::chrono::seconds backoff_{0};
  bool pause_logged_ = false;
  // The emergency-stop marker outlived its removal.
  bool marker_stuck_ = false;
};

}  // namespace vantoro::service
