/*
 * Checks the backend address rules against a table of accepted and refused addresses, checks that
 * trailing slashes on the base never reach a function's address, and checks that a test build has
 * no backend built in. The loopback cases pass only because these tests are built with the test
 * settings.
 */
#include "service/runtime/backend_config.h"

#include <gtest/gtest.h>

namespace vantoro::service {
namespace {

TEST(BackendAddress, HttpsByHostOrTheLoopbackInTestBuilds) {
  const struct {
    std::string_view url;
    bool allowed;
  } cases[] = {
      {"https://backend.example.org", true},
      {"https://backend.example.org/", true},
      {"https://backend.example.org:8443//", true},
      {"http://127.0.0.1:54321", true},  // this is a build made for tests
      {"http://127.0.0.1", true},
      {"http://127.0.0.1.example.org", false},
      {"http://127.0.0.1:port", false},
      {"http://localhost:54321", false},
      {"http://backend.example.org", false},
      {"https://", false},
      {"https://backend.example.org/rest", false},
      {"https://backend.example.org?x", false},
      {"ftp://backend.example.org", false},
      {"", false},
  };
  // The address is streamed on failure, so the failing case is named.
  for (const auto& c : cases) EXPECT_EQ(check_backend_address(c.url).ok(), c.allowed) << c.url;
}

TEST(BackendAddress, TrailingSlashesDoNotChangeTheFunctionsAddress) {
  for (std::string_view base : {"https://b.example", "https://b.example/", "https://b.example//"}) {
    // One, two or three trailing slashes all give the same single-slash joined address.
    EXPECT_EQ(rpc_address(BackendConfig{std::string(base), "k"}, "get_device_session"),
              "https://b.example/rest/v1/rpc/get_device_session");
  }
}

// Holds only when the test build sets an empty backend address.
TEST(BackendAddress, TestBuildsHaveNoBackendBuiltIn) { EXPECT_EQ(backend_config(), std::nullopt); }

}  // namespace
}  // namespace vantoro::service
