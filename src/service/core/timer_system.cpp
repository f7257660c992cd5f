/*
 * Runs the session timer thread against a TimerSystem whose calls go to the shared ledger, the
 * system clock, the running processes and the desktop app. run_timer_thread builds both on its own
 * stack and blocks in TimerThread::run, so neither outlives the call.
 */
#include "service/core/timer_system.h"

#include <utility>

#include "service/presence/ledger_tick.h"
#include "service/runtime/processes.h"
#include "service/session/timer.h"

namespace vantoro::service {
namespace {

// The running service's side of the timer thread: the machine's clock, the ledger and processes.
class ServiceTimerSystem final : public TimerSystem {
 public:
  ServiceTimerSystem(std::shared_ptr<Ledger> ledger, milliseconds alive_refresh)
      : ledger_(std::move(ledger)), alive_refresh_(alive_refresh) {}

  platform::Clock& clock() override { return platform::system_clock(); }
  // Reads the time through the ledger's clock rather than through clock() above.
  time::Instant clock_now() override { return service::clock_now(*ledger_->clock); }

  bool lesson_current() override { return ledger_flag(*ledger_); }
  // Each tick first updates the ledger, then renews its alive mark at the alive_refresh period.
  void ledger_tick() override {
    service::ledger_tick(*ledger_);
    ledger_refresh_alive_mark(*ledger_, alive_refresh_);
  }
  // Hands over the lesson start the ledger holds as pending, if there is one.
  std::optional<LessonOccurrence> take_pending_lesson() override { return pending_lesson_start(*ledger_); }
  void wake_lesson_poll() override { ledger_->lesson_poll_wake.notify(); }
  void report_emergency_stop() override { ledger_emergency_stop(*ledger_); }
  void report_protection_lapse(UiState ui, std::optional<time::Instant> since, bool gap) override {
    ledger_protection_lapse(*ledger_, ui, since, gap);
  }

  std::set<std::string> running_exe_set() override { return service::running_exe_set(); }
  DesktopApp& desktop_app() override { return system_desktop_app(); }

 private:
  std::shared_ptr<Ledger> ledger_;
  milliseconds alive_refresh_;
};

}  // namespace

// Blocks until the timer thread's run returns; SESSION stays alive throughout because this call
// holds its shared pointer.
void run_timer_thread(std::shared_ptr<SharedSessionState> session, std::shared_ptr<Ledger> ledger,
                      StopReceiver stop, const TimerSettings& settings) {
  ServiceTimerSystem system(std::move(ledger), settings.alive_refresh);
  TimerThread thread(settings, system, *session, std::move(stop));
  thread.run();
}

}  // namespace vantoro::service
