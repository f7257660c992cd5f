#include "service/runtime/worker_pool.h"

namespace vantoro::service {

std::shared_ptr<WorkerPool> WorkerPool::create(std::shared_ptr<TaskRuntime> runtime, Limits limits,
                                               platform::Clock& clock) {
  return std::shared_ptr<WorkerPool>(new WorkerPool(std::move(runtime), limits, clock));
}

bool WorkerPool::submit(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  if (stopped_) return false;
  jobs_.push_back(std::move(job));
  if (jobs_.size() <= idle_) {
    lock.unlock();
    queued_.notify_one();
    return true;
  }
  if (workers_ >= limits_.max) return true;  // the next free worker takes it
  ++workers_;
  lock.unlock();
  if (runtime_->spawn([self = shared_from_this()] { self->work(); })) return true;
  lock.lock();
  --workers_;
  if (workers_ > 0) return true;
  jobs_.pop_back();
  return false;
}

void WorkerPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  queued_.notify_all();
}

std::size_t WorkerPool::workers() const {
  std::lock_guard lock(mutex_);
  return workers_;
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const auto has_work = [this] { return stopped_ || !jobs_.empty(); };
    bool woken = true;
    if (workers_ <= limits_.kept) {
      queued_.wait(lock, has_work);
    } else {
      woken = clock_.wait_for(lock, queued_, limits_.idle_end, has_work);
    }
    --idle_;
    if (jobs_.empty()) {
      // Stopped, or a surplus worker that had nothing to do for the whole idle period. One that was woken
      // for a job another worker took first waits a new period.
      if (stopped_ || (!woken && workers_ > limits_.kept)) {
        --workers_;
        return;
      }
      continue;
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    run_guarded(job, SourceLocation::current());
    job = nullptr;
    lock.lock();
  }
}

}  // namespace vantoro::service
