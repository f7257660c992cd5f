#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace vantoro::platform {

// Tasks that each run on a thread of their own, counted so that their owner can wait for them to end. A
// thread is joined once its task has ended; the ones still running when this object goes are left behind,
// and the count outlives this object, so a task that ends late still finds it.
class TaskThreads {
 public:
  TaskThreads();
  ~TaskThreads();
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  // False when no thread could be started; the task is then dropped.
  bool spawn(std::function<void()> task);

  // Waits up to LIMIT for every task to end, then for the threads of the ended ones; true when none runs.
  bool wait_idle(std::chrono::milliseconds limit);
  std::size_t active() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vantoro::platform
