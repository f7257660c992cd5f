#include "testing/seeded_standin.h"

namespace vantoro::testing {

void SeededStandInTest::SetUp() {
  auto started = BackendStandIn::start();
  // An ASSERT returns from SetUp, so after a failure the seed step is skipped and gtest does not
  // run the test body.
  ASSERT_TRUE(started.ok()) << started.message();
  stand_in = std::move(*started);
  auto reply = stand_in->seed(seed_);
  ASSERT_TRUE(reply.ok()) << reply.message();
  seeded = std::move(*reply);
}

std::string SeededStandInTest::id_of(std::string_view key) const {
  return BackendStandIn::id_of(seeded, key).value_or("");
}

std::string SeededStandInTest::token_of(std::string_view key) const {
  return BackendStandIn::access_token(seeded, key).value_or("");
}

std::string SeededStandInTest::backend_test_settings() const {
  return R"({"backend_url":")" + stand_in->url() + R"(","backend_key":")" + stand_in->publishable_key() +
         R"("})";
}

}  // namespace vantoro::testing
