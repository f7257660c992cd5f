#include "platform/task_threads.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantoro::platform {

struct TaskThreads::State {
  mutable std::mutex mutex;
  std::condition_variable idle;
  std::size_t active = 0;
  // The threads whose task runs, and those whose task has ended: a thread still runs after its task (the
  // task's objects go, then the thread's own clean-up), so only a join tells that it has ended.
  std::unordered_map<std::thread::id, std::thread> running;
  std::vector<std::thread> ended;
};

namespace {

void join_all(std::vector<std::thread>& threads) {
  for (std::thread& thread : threads) thread.join();
  threads.clear();
}

}  // namespace

TaskThreads::TaskThreads() : state_(std::make_shared<State>()) {}

TaskThreads::~TaskThreads() {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(state_->mutex);
    for (auto& [id, thread] : state_->running) thread.detach();
    state_->running.clear();
    ended.swap(state_->ended);
  }
  join_all(ended);
}

bool TaskThreads::spawn(std::function<void()> task) {
  // Each thread joins the ones that ended before it, so the ended ones wait for a join one at a time at most.
  auto done = [state = state_] {
    std::vector<std::thread> earlier;
    {
      std::lock_guard lock(state->mutex);
      --state->active;
      earlier.swap(state->ended);
      auto self = state->running.find(std::this_thread::get_id());
      if (self != state->running.end()) {
        state->ended.push_back(std::move(self->second));
        state->running.erase(self);
      }
    }
    state->idle.notify_all();
    join_all(earlier);
  };
  // Held while the thread starts, so its end finds it among the running ones.
  std::lock_guard lock(state_->mutex);
  try {
    std::thread thread([task = std::move(task), done]() mutable {
      {
        auto body = std::move(task);
        body();
      }
      done();
    });
    state_->running.emplace(thread.get_id(), std::move(thread));
    ++state_->active;
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool TaskThreads::wait_idle(std::chrono::milliseconds limit) {
  std::vector<std::thread> ended;
  bool idle = false;
  {
    std::unique_lock lock(state_->mutex);
    idle = state_->idle.wait_for(lock, limit, [&] { return state_->active == 0; });
    ended.swap(state_->ended);
  }
  join_all(ended);
  return idle;
}

std::size_t TaskThreads::active() const {
  std::lock_guard lock(state_->mutex);
  return state_->active;
}

}  // namespace vantoro::platform
