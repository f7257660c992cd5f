/*
 * Runs each spawned task on a detached thread of its own and counts the tasks still running in a
 * state shared with those threads, so wait_idle can block until the count falls to zero or a time
 * limit passes.
 */
#include "desktop/core/task_runtime.h"

#include <system_error>
#include <thread>

namespace vantoro::desktop {

TaskRuntime::TaskRuntime() : state_(std::make_shared<State>()) {}

bool TaskRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    // Counted before the thread exists, so a wait_idle that starts right after spawn already sees
    // the task.
    ++state_->active;
  }
  // The state outlives the runtime object, so a task that ends late still has its counter.
  auto done = [state = state_] {
    std::lock_guard lock(state->mutex);
    --state->active;
    state->idle.notify_all();
  };
  try {
    std::thread([task = std::move(task), done] {
      task();
      done();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    // No thread was made, so the count is taken back here; otherwise wait_idle would wait for a
    // task that never runs.
    done();
    return false;
  }
}

bool TaskRuntime::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  // Returns false when the limit passes with tasks still running.
  return state_->idle.wait_for(lock, limit, [&] { return state_->active == 0; });
}

std::size_t TaskRuntime::active() const {
  std::lock_guard lock(state_->mutex);
  return state_->active;
}

}  // namespace vantoro::desktop
