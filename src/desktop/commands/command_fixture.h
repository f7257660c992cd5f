#pragma once

#include <gtest/gtest.h>

#include <future>

#include "desktop/commands/recording_app.h"
#include "desktop/commands/registry.h"
#include "desktop/commands/test_services.h"
#include "testing/fake_clock.h"
#include "testing/temp_root.h"

// Calls UI commands as the page does, in a fresh system root, with a recording app and no service.
namespace vantoro::desktop::commands {

class NoServicePipe final : public PipeOpener {
 public:
  Result<std::unique_ptr<PipeConnection>> open() override {
    return make_error("No such file or directory (os error 2)");
  }
};

class CommandFixture : public ::testing::Test {
 protected:
  // Dispatches one call and waits for its answer.
  UiReply call(std::string_view name, std::string_view arguments = "{}") {
    std::promise<UiReply> answered;
    auto answer = answered.get_future();
    dispatch_ui_command(name, arguments, context, tasks,
                        [&answered](UiReply reply) { answered.set_value(std::move(reply)); });
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
      return UiReply::reject("no answer");
    return answer.get();
  }
  void TearDown() override { EXPECT_TRUE(tasks.wait_idle(std::chrono::seconds(20))); }

  testing::TempRoot root;
  NoServicePipe pipe;
  testing::FakeClock clock;
  RecordingApp app;
  RecordingConsole console;
  TestServices services{clock, console};
  CommandContext context{{pipe, clock}, app, console, services.local};
  TaskRuntime tasks;
};

}  // namespace vantoro::desktop::commands
