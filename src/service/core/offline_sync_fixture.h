#pragma once

// The real service program with the backend stand-in, seeded with Lena, whose plan refresh and logbook upload
// always fail: the state files keep what the service wrote (those two have their own tests in sync/). Header
// only: shared by the end-to-end tests here.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "service/core/test_settings.h"
#include "shared/records/pipe_name.h"
#include "testing/seeded_standin.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::service::testkit {

class OfflineSyncTest : public vantoro::testing::SeededStandInTest {
 protected:
  void SetUp() override {
    SeededStandInTest::SetUp();
    if (HasFatalFailure()) return;
    account = id_of("lena");
    access_token = token_of("lena");
    for (const char* function : {"get_device_plan", "ingest_device_log"}) {
      ASSERT_TRUE(stand_in
                      ->script(R"({"match":{"function":")" + std::string(function) +
                               R"("},"reply":{"status":503,"body":""},"times":"always"})")
                      .ok());
    }
  }

  // Starts the service program SERVICE_EXE (with SEND as the app's stand-in) on the stand-in, with the
  // variables EXTRA in its environment.
  std::unique_ptr<vantoro::testing::StandaloneService> start_service(
      const std::string& service_exe, const std::string& send,
      std::map<std::string, std::string> extra = {}) const {
    extra.emplace(std::string(kTestSettingsVariable), backend_test_settings());
    return std::make_unique<vantoro::testing::StandaloneService>(
        vantoro::testing::StandaloneService::WithAppStandIn{service_exe, send}, records::kServicePipeName,
        std::chrono::seconds(20), std::move(extra));
  }

  vantoro::testing::TempRoot root;
  std::unique_ptr<vantoro::testing::StandaloneService> service;
  std::string account, access_token;
};

}  // namespace vantoro::service::testkit
