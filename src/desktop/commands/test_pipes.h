#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "desktop/core/pipe_client.h"
#include "desktop/core/service_pipe.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "testing/fake_service.h"
#include "testing/temp_root.h"

// Pipes for command tests: none at all, or a fake service on the real pipe of a fresh root.
namespace vantoro::desktop::commands {

// For commands that never talk to the service.
class NoPipe final : public PipeOpener {
 public:
  Result<std::unique_ptr<PipeConnection>> open() override { return make_error("no pipe (os error 2)"); }
};

// The test program itself serves the pipe when a FakeService runs in it, so the identity check accepts it.
inline ExpectedServer this_test_program() {
  const std::string own = platform::current_executable_path().value();
  return {*platform::win_parent(own), std::string(platform::win_file_name(own))};
}

// A fake service on the service's pipe below ROOT that closes every connection until told what to answer.
inline Result<std::unique_ptr<testing::FakeService>> start_fake_service(const testing::TempRoot& root) {
  std::filesystem::create_directories(root.path() + "/pipe");
  return testing::FakeService::start(*platform::pipe_host_path(kServicePipeName), "");
}

// A fresh root whose service pipe a fake service serves, and the app's way to it.
class FakeServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = start_fake_service(root);
    ASSERT_TRUE(started.ok()) << started.message();
    service = std::move(started).value();
  }

  testing::TempRoot root;
  std::unique_ptr<testing::FakeService> service;
  ServicePipeOpener opener{this_test_program()};
};

}  // namespace vantoro::desktop::commands
