#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "desktop/commands/recording_app.h"
#include "desktop/commands/registry.h"
#include "desktop/commands/test_services.h"
#include "testing/eventually.h"
#include "testing/fake_clock.h"
#include "testing/temp_root.h"

// Calls UI commands as the page does, in a fresh system root, with a recording app.
namespace vantoro::desktop::commands {

// Runs DISPATCH with a reply function and waits up to LIMIT for its answer; "no answer" when none came.
inline UiReply await_reply(const std::function<void(ReplyFn)>& dispatch,
                           std::chrono::milliseconds limit = testing::kRealLimit) {
  // Shared, so that an answer after the limit finds its promise still there.
  auto answered = std::make_shared<std::promise<UiReply>>();
  auto answer = answered->get_future();
  dispatch([answered](UiReply reply) { answered->set_value(std::move(reply)); });
  if (answer.wait_for(limit) != std::future_status::ready) return UiReply::reject("no answer");
  return answer.get();
}

// Dispatches one call as the page does and waits for its answer.
inline UiReply call_command(std::string_view name, std::string_view arguments, CommandContext& context,
                            TaskRuntime& tasks) {
  return await_reply(
      [&](ReplyFn reply) { dispatch_ui_command(name, arguments, context, tasks, std::move(reply)); });
}

class NoServicePipe final : public PipeOpener {
 public:
  Result<std::unique_ptr<PipeConnection>> open() override {
    return make_error("No such file or directory (os error 2)");
  }
};

// The commands with PIPE as the way to the service.
template <typename Pipe>
class CommandFixtureWith : public ::testing::Test {
 protected:
  UiReply call(std::string_view name, std::string_view arguments = "{}") {
    return call_command(name, arguments, context, tasks);
  }
  void TearDown() override { EXPECT_TRUE(tasks.wait_idle(testing::kRealLimit)); }

  testing::TempRoot root;
  Pipe pipe;
  testing::FakeClock clock;
  RecordingApp app;
  RecordingConsole console;
  TestServices services{clock, console};
  CommandContext context{{pipe, clock}, app, console, services.local};
  TaskRuntime tasks;
};

// No service at all.
using CommandFixture = CommandFixtureWith<NoServicePipe>;

}  // namespace vantoro::desktop::commands
