#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace vantoro::service {

class WakeSignal;

namespace detail {
struct StopState {
  std::mutex mutex;
  std::condition_variable changed;
  bool value = false;
  std::uint64_t version = 0;
  bool sender_alive = true;
  int receivers = 0;
  // The wake-ups whose tasks wait for the stop as well; taken before a wake-up's own lock.
  std::mutex watchers_mutex;
  std::vector<WakeSignal*> watchers;
};
}  // namespace detail

class StopSender;
enum class TaskWaitEnd;

// One holder's view of the stop signal: a single-value broadcast of a bool. Each receiver
// remembers the last version it saw, so every send is seen once as a change by each of them.
class StopReceiver {
 public:
  StopReceiver(const StopReceiver& other);
  StopReceiver& operator=(const StopReceiver& other);
  ~StopReceiver();

  bool value() const;
  // True once the value was sent again (or the sender went away) since this receiver last looked.
  bool changed() const;
  // Waits up to TIMEOUT for a change; true when one came. The change counts as seen afterwards.
  bool wait_changed_for(std::chrono::milliseconds timeout);
  void wait_changed();

 private:
  friend class StopSender;
  friend TaskWaitEnd wait_for_task(platform::Clock&, StopReceiver&, WakeSignal&, std::chrono::milliseconds);
  friend std::pair<StopSender, StopReceiver> make_stop_signal();
  explicit StopReceiver(std::shared_ptr<detail::StopState> state);

  std::shared_ptr<detail::StopState> state_;
  std::uint64_t seen_ = 0;
};

class StopSender {
 public:
  StopSender(StopSender&&) = default;
  StopSender& operator=(StopSender&&) = default;
  ~StopSender();

  // Stores VALUE and wakes every receiver; with no receiver left, nothing is stored.
  void send(bool value);
  StopReceiver subscribe() const;

 private:
  friend std::pair<StopSender, StopReceiver> make_stop_signal();
  explicit StopSender(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::StopState> state_;
};

// The stop signal starts false; the sender is the control handler's (service mode only).
std::pair<StopSender, StopReceiver> make_stop_signal();

// A wake-up notification that keeps at most one pending wake.
class WakeSignal {
 public:
  void notify();
  // Waits up to TIMEOUT; true when a wake was pending or came in time (it is consumed).
  bool wait_for(std::chrono::milliseconds timeout);
  bool take_pending();

 private:
  friend TaskWaitEnd wait_for_task(platform::Clock&, StopReceiver&, WakeSignal&, std::chrono::milliseconds);
  friend void notify_stop_watchers(detail::StopState&);
  // Wakes a task waiting on this wake-up for the stop, without raising the wake-up.
  void notify_stop();
  std::mutex mutex_;
  std::condition_variable cv_;
  bool pending_ = false;
};

enum class TaskWaitEnd { Stop, Wake, Period };

// A background task's wait, measured on CLOCK: until the stop signal is raised (or changed), WAKE is raised
// (the wake-up is consumed) or PERIOD has passed, whichever comes first. A raised stop wins over a wake-up.
TaskWaitEnd wait_for_task(platform::Clock& clock, StopReceiver& stop, WakeSignal& wake,
                          std::chrono::milliseconds period);

}  // namespace vantoro::service
