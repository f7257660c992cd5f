// The real service program with the backend stand-in: a student's sign-in in the desktop application
// enrols the device, and the device token, the clock and the hash-chained logbook outlive restarts.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "service/core/offline_sync_fixture.h"
#include "service/lessons/accounts.h"
#include "service/presence/clock.h"
#include "service/presence/logbook.h"
#include "service/runtime/settings.h"
#include "shared/json/json.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/logbook_chain.h"
#include "testing/standalone_service.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;
using vantoro::testing::eventually;
using vantoro::testing::lines_of;
using vantoro::testing::read_or_empty;
using vantoro::testing::StandaloneService;

class AccountEndToEnd : public testkit::OfflineSyncTest {
 protected:
  void SetUp() override {
    OfflineSyncTest::SetUp();
    if (HasFatalFailure()) return;
    logbook = std::string(kLogbookDir) + "\\" + account + ".jsonl";
  }

  std::unique_ptr<StandaloneService> start() {
    return start_service(VANTORO_SERVICE_EXE, VANTORO_SEND, {{"COMPUTERNAME", "PC-LENA"}});
  }

  std::string register_account(const std::optional<std::string>& device_token = std::nullopt) const {
    std::string request = R"({"RegisterAccount":{"access_token":")" + access_token + R"(")";
    if (device_token) request += R"(,"device_token":")" + *device_token + R"(")";
    return service->ask_as_app(request + "}}");
  }

  std::optional<std::string> stored_token() const {
    auto tokens = json::from_text<DeviceTokens>(read_or_empty(kDeviceTokensFile));
    if (!tokens || !tokens->contains(account)) return std::nullopt;
    return tokens->at(account);
  }

  std::string logbook;
};

TEST_F(AccountEndToEnd, RegisterAccountEnrolsTheDeviceAndItsStateOutlivesRestarts) {
  service = start();
  ASSERT_TRUE(service->ready());
  EXPECT_EQ(register_account(), R"({"Account":{"registered":false,"same_token":false}})"
                                "\n");
  ASSERT_TRUE(eventually([&] { return stored_token().has_value(); }));
  const std::string token = *stored_token();
  auto devices = stand_in->devices();
  ASSERT_TRUE(devices.ok()) << devices.message();
  ASSERT_EQ(devices->as_array()->size(), 1u);
  EXPECT_EQ(*devices->as_array()->front().find("token"), json::Value(token));
  EXPECT_EQ(*devices->as_array()->front().find("label"), json::Value("PC-LENA"));

  auto first = lines_of(read_or_empty(logbook));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0].find(R"("start":{"version":"0.2.0","installed":true})"), std::string::npos);
  EXPECT_EQ(register_account(token), R"({"Account":{"registered":true,"same_token":true}})"
                                     "\n");
  const std::string clock = read_or_empty(kClockFile);
  ASSERT_TRUE(json::from_text<records::Reference>(clock).ok()) << clock;

  // A crash, then a new start: the same token, another start line on the chain, the same boot's clock. The
  // stand-in's System log is empty, so the time since the crash is without record.
  service->kill();
  service = start();
  ASSERT_TRUE(service->ready());
  EXPECT_EQ(stored_token(), token);
  auto second = lines_of(read_or_empty(logbook));
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0], first[0]);
  EXPECT_NE(second[1].find(R"("seq":2,)"), std::string::npos);
  EXPECT_NE(second[1].find(R"("start":{"version":"0.2.0"}})"), std::string::npos);
  EXPECT_NE(second[2].find(R"("kind":"no_record","reason":"log_cleared")"), std::string::npos);
  EXPECT_EQ(vantoro::testing::logbook_chain_break(read_or_empty(logbook)), std::nullopt);
  EXPECT_EQ(read_or_empty(kClockFile), clock);
  EXPECT_EQ(register_account("another-device-token-of-32-bytes!"),
            R"({"Account":{"registered":true,"same_token":false}})"
            "\n");
  EXPECT_EQ(register_account().rfind(R"({"Account":)", 0), 0u);
  EXPECT_EQ(service->ask_as_app(R"({"RegisterAccount":{"access_token":"kein.token"}})"),
            R"({"Error":"Login ohne gültiges Konto"})"
            "\n");
}

// Only account ids are ever stored, so a token file with another key is damage: kept aside whole, and no key
// of it names a file. The account signs in anew.
TEST_F(AccountEndToEnd, AForeignKeyInTheTokenFileOpensNoFile) {
  ASSERT_TRUE(platform::create_directories(kStateDir));
  const std::string tokens = R"({"../x":"t","..\\y":"t",")" + account + R"(":"t"})";
  ASSERT_TRUE(platform::write_file(kDeviceTokensFile, tokens));
  service = start();
  ASSERT_TRUE(service->ready());
  EXPECT_EQ(read_or_empty(std::string(kDeviceTokensFile) + ".corrupt"), tokens);
  EXPECT_EQ(register_account(), R"({"Account":{"registered":false,"same_token":false}})"
                                "\n");
  ASSERT_TRUE(eventually([&] { return stored_token().has_value(); }));
  auto names = platform::list_directory(kLogbookDir);
  ASSERT_TRUE(names.ok()) << names.message();
  EXPECT_EQ(*names, std::vector<std::string>{account + ".jsonl"});
  EXPECT_FALSE(platform::path_exists(std::string(kStateDir) + R"(\x.jsonl)"));
  EXPECT_FALSE(platform::path_exists(std::string(kStateDir) + R"(\y.jsonl)"));
}

}  // namespace
}  // namespace vantoro::service
