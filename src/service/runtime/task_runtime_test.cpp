#include "service/runtime/task_runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/log_capture.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TEST(TaskRuntime, AFailingTaskEndsAloneAndIsReportedAsPanic) {
  install_panic_hook();
  auto runtime = TaskRuntime::create();
  std::atomic<bool> other_ran{false};
  const std::string errors = vantoro::testing::logged([&] {
    ASSERT_TRUE(runtime->spawn([] { panic("Sitzungszustand kaputt"); }));
    ASSERT_TRUE(runtime->spawn([] { throw 42; }));
    ASSERT_TRUE(runtime->spawn([&] { other_ran = true; }));
    runtime->shutdown(10s);
  });

  EXPECT_EQ(runtime->active(), 0u);
  EXPECT_TRUE(other_ran);
  EXPECT_THAT(errors, HasSubstr("[SERVICE][ERROR] PANIC @ "));
  EXPECT_THAT(errors, MatchesRegex("(.|\n)*runtime_test\\.cpp:[0-9]+: Sitzungszustand kaputt\n(.|\n)*"));
  EXPECT_THAT(errors, HasSubstr(": <non-string panic>\n"));
}

TEST(TaskRuntime, ShutdownLeavesTasksBehindThatDoNotEnd) {
  auto runtime = TaskRuntime::create();
  auto release = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(runtime->spawn([release] {
    while (!*release) std::this_thread::sleep_for(1ms);
  }));
  runtime->shutdown(0ms);
  EXPECT_EQ(runtime->active(), 1u);
  *release = true;
  runtime->shutdown(10s);
  EXPECT_EQ(runtime->active(), 0u);
}

// A task's thread goes on after its task: its thread-local objects go then, a library's per-thread state
// among them. The shutdown waits for that end too, or it would come after the library's clean-up at the exit.
TEST(TaskRuntime, ShutdownWaitsUntilTheThreadsOfEndedTasksHaveEnded) {
  struct ThreadEnd {
    std::shared_ptr<std::atomic<bool>> ended;
    ~ThreadEnd() {
      std::this_thread::sleep_for(50ms);
      *ended = true;
    }
  };
  auto runtime = TaskRuntime::create();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(runtime->spawn([ended] { thread_local ThreadEnd end{ended}; }));
  runtime->shutdown(10s);
  EXPECT_TRUE(*ended);
}

}  // namespace
}  // namespace vantoro::service
