#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "service/runtime/task_runtime.h"

namespace vantoro::service {

// A few long-lived threads that take short jobs in turn, so a job costs no thread of its own. When every
// worker is busy another one is started (up to a limit), so a job that blocks never holds up the next; the
// workers beyond the kept number end once they have been idle for a while.
class WorkerPool : public std::enable_shared_from_this<WorkerPool> {
 public:
  struct Limits {
    std::size_t kept = 4;
    std::size_t max = 255;
    std::chrono::milliseconds idle_end{10000};
  };

  static std::shared_ptr<WorkerPool> create(std::shared_ptr<TaskRuntime> runtime, Limits limits,
                                            platform::Clock& clock);

  // False when the pool has stopped, or when no worker is free and none could be started.
  bool submit(std::function<void()> job);
  // The workers finish the jobs already handed in, then end; later jobs are refused.
  void stop();
  std::size_t workers() const;

 private:
  WorkerPool(std::shared_ptr<TaskRuntime> runtime, Limits limits, platform::Clock& clock)
      : runtime_(std::move(runtime)), limits_(limits), clock_(clock) {}
  void work();

  std::shared_ptr<TaskRuntime> runtime_;
  const Limits limits_;
  platform::Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> jobs_;
  std::size_t workers_ = 0;
  std::size_t idle_ = 0;
  bool stopped_ = false;
};

}  // namespace vantoro::service
