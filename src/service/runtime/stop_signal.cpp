/*
 * Implements a broadcast stop flag that lives in a shared StopState. StopSender::send stores a
 * value and bumps version under the state's mutex, then notifies the condition variable and every
 * registered WakeSignal. Each StopReceiver compares version with its own seen_ to find new sends,
 * and a gone sender counts as a change too. wait_for_task registers the task's WakeSignal as a
 * watcher, so a stop also wakes a task sleeping on the wake-up's own condition variable.
 */
#include "service/runtime/stop_signal.h"

namespace vantoro::service {
// Wakes the tasks that wait for the stop together with a wake-up. Each notification is made under the
// wake-up's lock, so a task that has just looked at the stop cannot miss it.
void notify_stop_watchers(detail::StopState& state) {
  std::lock_guard lock(state.watchers_mutex);
  for (WakeSignal* wake : state.watchers) wake->notify_stop();
}

// The count is raised under the mutex so send knows a receiver exists. seen_ starts at the current
// version, so sends made before this receiver existed are not changes to it.
StopReceiver::StopReceiver(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {
  std::lock_guard lock(state_->mutex);
  ++state_->receivers;
  seen_ = state_->version;
}

// Copying seen_ makes the copy report the same unseen changes as its original; for example, after
// one send both see version 1 as new.
StopReceiver::StopReceiver(const StopReceiver& other) : state_(other.state_), seen_(other.seen_) {
  std::lock_guard lock(state_->mutex);
  ++state_->receivers;
}

// The copy raises the count on the new state. After the swaps, copy holds the old state and lowers
// its count when destroyed.
StopReceiver& StopReceiver::operator=(const StopReceiver& other) {
  if (this != &other) {
    StopReceiver copy(other);
    std::swap(state_, copy.state_);
    std::swap(seen_, copy.seen_);
  }
  return *this;
}

StopReceiver::~StopReceiver() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  --state_->receivers;
}

bool StopReceiver::value() const {
  std::lock_guard lock(state_->mutex);
  return state_->value;
}

bool StopReceiver::changed() const {
  std::lock_guard lock(state_->mutex);
  // sender_alive never becomes true again, so once the sender is gone this stays true.
  return state_->version != seen_ || !state_->sender_alive;
}

bool StopReceiver::wait_changed_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  const bool came = state_->changed.wait_for(
      lock, timeout, [&] { return state_->version != seen_ || !state_->sender_alive; });
  // seen_ catches up on every return. For example, with seen_ 0 and one send, the first call
  // returns true and sets seen_ to 1, and a second zero-timeout call returns false.
  seen_ = state_->version;
  return came;
}

void StopReceiver::wait_changed() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->version != seen_ || !state_->sender_alive; });
  seen_ = state_->version;
}

StopSender::~StopSender() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
  }
  // Notifying after the lock is released is enough, because waiters re-check sender_alive under
  // the mutex.
  state_->changed.notify_all();
  notify_stop_watchers(*state_);
}

void StopSender::send(bool value) {
  {
    std::lock_guard lock(state_->mutex);
    // With no receivers, value and version stay as they were, so a later subscribe still sees the
    // old value.
    if (state_->receivers == 0) return;
    state_->value = value;
    // version rises even when the value does not change: two send(true) calls give version 2, and
    // each is a change to every receiver.
    ++state_->version;
  }
  state_->changed.notify_all();
  notify_stop_watchers(*state_);
}

StopReceiver StopSender::subscribe() const { return StopReceiver(state_); }

std::pair<StopSender, StopReceiver> make_stop_signal() {
  auto state = std::make_shared<detail::StopState>();
  // The receiver is made while state is still held here, so receivers is 1 when the pair is
  // returned.
  StopReceiver receiver(state);
  return {StopSender(std::move(state)), std::move(receiver)};
}

void WakeSignal::notify() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  cv_.notify_one();
}

bool WakeSignal::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // pending_ is a single bool, so two notify calls before the wait leave one wake. It is cleared
  // whichever way the wait ends.
  const bool woken = cv_.wait_for(lock, timeout, [&] { return pending_; });
  pending_ = false;
  return woken;
}

bool WakeSignal::take_pending() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_, false);
}

}  // namespace vantoro::service

namespace vantoro::service {

void WakeSignal::notify_stop() {
  std::lock_guard lock(mutex_);
  // Taking mutex_ first means the notify cannot fall between a task checking stopped() under that
  // lock and blocking in the wait.
  cv_.notify_all();
}

TaskWaitEnd wait_for_task(platform::Clock& clock, StopReceiver& stop, WakeSignal& wake,
                          std::chrono::milliseconds period) {
  detail::StopState& state = *stop.state_;
  {
    std::lock_guard lock(state.watchers_mutex);
    // Registering before the wait begins lets a send made during the wait reach this wake-up.
    state.watchers.push_back(&wake);
  }
  const auto stopped = [&] {
    std::lock_guard lock(state.mutex);
    // seen_ is never advanced here, so after a send every later wait on this receiver ends at once
    // as Stop.
    return state.value || state.version != stop.seen_ || !state.sender_alive;
  };
  TaskWaitEnd end = TaskWaitEnd::Period;
  {
    std::unique_lock lock(wake.mutex_);
    clock.wait_for(lock, wake.cv_, period, [&] { return wake.pending_ || stopped(); });
    // The stop is checked first so it wins over a wake-up; a pending wake then stays pending.
    if (stopped()) {
      end = TaskWaitEnd::Stop;
    } else if (wake.pending_) {
      wake.pending_ = false;
      end = TaskWaitEnd::Wake;
    }
  }
  std::lock_guard lock(state.watchers_mutex);
  // Removed after the wait so later sends no longer notify this wake-up.
  std::erase(state.watchers, &wake);
  return end;
}

}  // namespace vantoro::service
