#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "shared/json/value.h"
#include "testing/backend_standin.h"

namespace vantoro::testing {

// Lena Meier, the student most tests against the backend stand-in seed.
inline constexpr std::string_view kLenaSeed =
    R"({"students": [{"key": "lena", "email": "lena.meier@schule.example.ch", "first_name": "Lena",
                      "last_name": "Meier"}]})";

// A test against the backend stand-in: SetUp starts it and seeds it with the seed document the test names
// (a failure to do either fails the test there).
class SeededStandInTest : public ::testing::Test {
 protected:
  explicit SeededStandInTest(std::string_view seed = kLenaSeed) : seed_(seed) {}
  void SetUp() override;

  // The id and the access token the seed gave the student or row with KEY; empty when it gave none.
  std::string id_of(std::string_view key) const;
  std::string token_of(std::string_view key) const;
  // The test settings that make a standalone service talk to the stand-in.
  std::string backend_test_settings() const;

  std::unique_ptr<BackendStandIn> stand_in;
  json::Value seeded;

 private:
  std::string seed_;
};

}  // namespace vantoro::testing
