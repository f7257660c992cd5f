/*
 * Tests the worker pool against a fake clock with one kept worker, at most three workers and a
 * ten-second idle end, so surplus workers end only when the test advances time. The fixture's
 * destructor stops the pool and waits for the runtime, so no worker outlives the locals its jobs
 * capture.
 */
#include "service/runtime/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "testing/eventually.h"
#include "testing/fake_clock.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;

class WorkerPoolTest : public ::testing::Test {
 protected:
  ~WorkerPoolTest() override {
    pool_->stop();
    runtime_->shutdown(20s);
  }

  vantoro::testing::FakeClock clock_;
  std::shared_ptr<TaskRuntime> runtime_ = TaskRuntime::create();
  std::shared_ptr<WorkerPool> pool_ =
      WorkerPool::create(runtime_, {.kept = 1, .max = 3, .idle_end = 10s}, clock_);
};

TEST_F(WorkerPoolTest, ABlockedJobHoldsUpNoOtherAndSurplusWorkersEndOnceIdle) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> done = 0;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pool_->submit([&] {
      released.wait();
      ++done;
    }));
  }
  std::promise<void> third;
  ASSERT_TRUE(pool_->submit([&] { third.set_value(); }));
  // Both earlier jobs are blocked, so this job can only run if submit started a third worker.
  EXPECT_EQ(third.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_EQ(pool_->workers(), 3u);

  // Beyond the limit a job waits for the next free worker.
  std::promise<void> fourth;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pool_->submit([&] {
      released.wait();
      ++done;
    }));
  }
  ASSERT_TRUE(pool_->submit([&] { fourth.set_value(); }));
  auto fourth_ran = fourth.get_future();
  // The limit is reached: the blocked jobs and the fourth wait in the queue instead of starting
  // workers, and the count stays three.
  EXPECT_EQ(pool_->workers(), 3u);
  release.set_value();
  EXPECT_EQ(fourth_ran.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(vantoro::testing::eventually([&] { return done == 4; }));

  // The two surplus workers end after the idle time; the kept one stays.
  ASSERT_TRUE(clock_.wait_for_waiters(3));
  EXPECT_EQ(pool_->workers(), 3u);
  // All three workers are waiting on the fake clock, since three exceeds the kept one. Ten seconds
  // time each of them out; the first two to wake see more than one worker and end, and the last
  // sees one and goes back to an untimed wait.
  clock_.advance(10s);
  EXPECT_TRUE(vantoro::testing::eventually([&] { return pool_->workers() == 1; }));
}

TEST_F(WorkerPoolTest, AStoppedPoolFinishesWhatItHasAndTakesNothingMore) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> done = 0;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(pool_->submit([&] {
      released.wait();
      ++done;
    }));
  }
  pool_->stop();
  // After stop a submit is refused before its job is queued.
  EXPECT_FALSE(pool_->submit([] {}));
  release.set_value();
  // The stopped workers still take the five queued jobs before they end, so after the wait all
  // five are done and no worker is left.
  runtime_->shutdown(20s);
  EXPECT_EQ(done, 5);
  EXPECT_EQ(pool_->workers(), 0u);
}

}  // namespace
}  // namespace vantoro::service
