#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace vantoro::desktop {

// The app's runtime for asynchronous work: every task runs on a thread of its own, so a pipe exchange or a
// wait for the service never holds up another command. Tasks are not awaited one by one; the app waits for
// them only when it ends.
class TaskRuntime {
 public:
  TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // False when no thread could be started; the task is then dropped.
  bool spawn(std::function<void()> task);

  // Waits up to LIMIT for every task to end; true when none runs.
  bool wait_idle(std::chrono::milliseconds limit);
  std::size_t active() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable idle;
    std::size_t active = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace vantoro::desktop
