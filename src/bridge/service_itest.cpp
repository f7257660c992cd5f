// The real vantoro-bridge.exe against the real service running standalone on a fresh root.
#include <gtest/gtest.h>

#include "bridge/frame.h"
#include "bridge/service_pipe.h"
#include "testing/piped_child.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::bridge {
namespace {

TEST(BridgeWithService, PassesOnTheServicesAnswerToEveryMessage) {
  testing::TempRoot root;
  testing::StandaloneService service(VANTORO_SERVICE_EXE, kServicePipeName);
  ASSERT_TRUE(service.ready());

  // The service's own answer to GetWebRules, asked for directly, is what the bridge must pass on
  // byte for byte, without its closing newline and framed with its length.
  std::string expected = service.ask("\"GetWebRules\"\n");
  ASSERT_TRUE(expected.ends_with("\n")) << expected;
  expected.pop_back();  // the service writes its normal form, which the bridge writes anew unchanged
  const std::string framed = encode_length(static_cast<std::uint32_t>(expected.size())) + expected;

  // A two-byte body and an empty body are both complete messages, so the bridge must answer twice
  // with the same framed rules.
  const std::string two_messages = encode_length(2) + "{}" + encode_length(0);
  auto run = testing::run_piped_child(VANTORO_BRIDGE, two_messages);
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_EQ(run->exit_code, 0) << run->errors;
  EXPECT_EQ(run->output, framed + framed);
}

TEST(BridgeWithService, HandsOnTheRulesThatTheAppSet) {
  testing::TempRoot root;
  testing::StandaloneService service(
      testing::StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_SEND}, kServicePipeName);
  ASSERT_TRUE(service.ready());
  // Sets blocklist rules as the app would before the bridge starts, so the bridge's answer must
  // carry exactly those domains.
  const std::string set = service.ask_as_app(
      R"({"StartWebsiteBlocking":{"mode":"blocklist","domains":["games.example","x.ch"]}})");
  ASSERT_TRUE(set.starts_with(R"({"Success":)")) << set;

  const std::string rules =
      R"({"WebRules":{"active":true,"mode":"blocklist","domains":["games.example","x.ch"]}})";
  auto run = testing::run_piped_child(VANTORO_BRIDGE, encode_length(2) + "{}");
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_EQ(run->exit_code, 0) << run->errors;
  // One message gives exactly one frame, and the exit code is 0 once the input ends.
  EXPECT_EQ(run->output, encode_length(static_cast<std::uint32_t>(rules.size())) + rules);
}

}  // namespace
}  // namespace vantoro::bridge
