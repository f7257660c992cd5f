// vantoro-send, the README's way to talk to a running service: it gives up on a service that takes the
// request and never answers.
#include <gtest/gtest.h>

#include "platform/pipe.h"
#include "platform/process.h"
#include "service/runtime/settings.h"
#include "testing/programs.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

class SendTool : public ::testing::Test {
 protected:
  platform::ProgramRun send(std::vector<std::string> args) {
    args.insert(args.begin(), send_);
    auto run = platform::run_program(send_, args);
    EXPECT_TRUE(run) << run.message();
    return run ? *run : platform::ProgramRun{};
  }

  vantoro::testing::TempRoot root_;
  std::string send_ = vantoro::testing::install_program(VANTORO_SEND, R"(C:\tools\vantoro-send.exe)");
};

TEST_F(SendTool, GivesUpOnASilentServiceAfterItsTimeLimit) {
  // The pipe's owner takes connections (the backlog does) but never answers.
  auto silent = platform::PipeServer::create_first_instance(kServicePipeName);
  ASSERT_TRUE(silent) << silent.message();
  const auto run = send({"--timeout", "1", "\"Ping\""});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.errors, "Keine Antwort vom Service innerhalb von 1 s.\n");
  EXPECT_EQ(run.output, "");
}

TEST_F(SendTool, RefusesAMalformedTimeLimit) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--timeout"}, {"--timeout", "0"}, {"--timeout", "x"}, {"a", "b"}}) {
    const auto run = send(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors, "Aufruf: vantoro-send [--timeout <Sekunden>] ['<Anfrage>']\n");
  }
}

}  // namespace
}  // namespace vantoro::service
