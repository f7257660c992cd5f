#include "service/runtime/task_runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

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

}  // namespace
}  // namespace vantoro::service
