#include "platform/task_threads.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace vantoro::platform {

struct TaskThreads::State {
  mutable std::mutex mutex;
  std::condition_variable idle;
  std::size_t active = 0;
};

TaskThreads::TaskThreads() : state_(std::make_shared<State>()) {}

bool TaskThreads::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->active;
  }
  auto done = [state = state_] {
    {
      std::lock_guard lock(state->mutex);
      --state->active;
    }
    state->idle.notify_all();
  };
  try {
    std::thread([task = std::move(task), done] {
      task();
      done();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    done();
    return false;
  }
}

bool TaskThreads::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  return state_->idle.wait_for(lock, limit, [&] { return state_->active == 0; });
}

std::size_t TaskThreads::active() const {
  std::lock_guard lock(state_->mutex);
  return state_->active;
}

}  // namespace vantoro::platform
