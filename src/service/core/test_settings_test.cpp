/*
 * Checks that apply_test_settings copies each given override, leaves every absent one at the
 * RunSettings default, refuses text that does not read with a message prefixed by the variable's
 * name, and that backend_url replaces the backend while keeping its key, or removes it when empty.
 */
#include "service/core/test_settings.h"

#include <gtest/gtest.h>

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;

TEST(TestSettings, OverridesApplyAndBadTextIsAnError) {
  auto settings = apply_test_settings(
      RunSettings{},
      R"({"timer_cycle_ms":5,"ui_alive_heartbeat_s":0,"update_feed_url":"http://127.0.0.1:9/v2/latest.json",)"
      R"("update_public_key":"a2V5","update_tick_ms":20,"update_deferral_s":0,"pipe_request_limit_ms":1500,"eventlog_retry_ms":2,)"
      R"("alive_refresh_ms":300,"pipe_max_instances":24,"pipe_other_peer_slots":16})");
  ASSERT_TRUE(settings.ok()) << settings.message();
  EXPECT_EQ(settings->service.timer.cycle, 5ms);
  EXPECT_EQ(settings->service.pipe.request_limit, 1500ms);
  EXPECT_EQ(settings->service.pipe.max_instances, 24u);
  EXPECT_EQ(settings->service.pipe.other_peer_slots, 16u);
  EXPECT_EQ(settings->service.timer.alive_heartbeat, 0s);
  // ui_unresponsive_after_s is not given, so this stays at the default.
  EXPECT_EQ(settings->service.timer.unresponsive_after, 60s);
  EXPECT_EQ(settings->update.feed_url, "http://127.0.0.1:9/v2/latest.json");
  EXPECT_EQ(settings->update.public_key, "a2V5");
  EXPECT_EQ(settings->update.tick, 20ms);
  EXPECT_EQ(settings->update.deferral_window, 0s);
  // feed_period has no override key, so it always keeps the default.
  EXPECT_EQ(settings->update.feed_period, UpdateSettings{}.feed_period);
  EXPECT_EQ(settings->service.start.eventlog_retry, 2ms);
  EXPECT_EQ(settings->service.timer.alive_refresh, 300ms);

  // "{}" reads but names nothing, so each value below is a RunSettings default.
  auto empty = apply_test_settings(RunSettings{}, "{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->service.timer.cycle, 500ms);
  EXPECT_EQ(empty->service.pipe.request_limit, 30s);
  EXPECT_EQ(empty->update.feed_url, kUpdateFeedUrl);
  EXPECT_EQ(empty->service.start.eventlog_retry, 1s);
  EXPECT_EQ(empty->service.timer.alive_refresh, 5s);

  // Empty text, a negative number, a number written as a string, and an array instead of an object
  // must all fail to read.
  for (const char* bad : {"", "{\"timer_cycle_ms\":-1}", "{\"timer_cycle_ms\":\"5\"}", "[1,2,3,4]"}) {
    SCOPED_TRACE(bad);
    auto refused = apply_test_settings(RunSettings{}, bad);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message().rfind("VANTORO_TEST_SETTINGS: ", 0), 0u);
  }
}

TEST(TestSettings, TheBackendIsTheStandInThatTheTestNames) {
  // Without any override there is no backend at all.
  EXPECT_EQ(RunSettings{}.backend.config,
            std::nullopt);  // builds for tests reach no backend of their own

  auto named =
      apply_test_settings(RunSettings{}, R"({"backend_url":"http://127.0.0.1:5431","backend_key":"k"})");
  ASSERT_TRUE(named.ok()) << named.message();
  EXPECT_EQ(named->backend.config, (BackendConfig{"http://127.0.0.1:5431", "k"}));
  // The loopback permission is off unless heartbeat_http_loopback is given.
  EXPECT_FALSE(named->heartbeat.http_loopback) << "the heartbeat posts to https only";
  EXPECT_TRUE(
      apply_test_settings(RunSettings{}, R"({"heartbeat_http_loopback":true})")->heartbeat.http_loopback);

  RunSettings built_in;
  built_in.backend.config = BackendConfig{"https://backend.example", "built-in"};
  EXPECT_EQ(apply_test_settings(built_in, R"({"backend_url":"http://127.0.0.1:1"})")->backend.config,
            (BackendConfig{"http://127.0.0.1:1", "built-in"}));
  // An empty address removes even a built-in backend.
  EXPECT_EQ(apply_test_settings(built_in, R"({"backend_url":""})")->backend.config, std::nullopt);

  // The expected message is the address check's own text behind the variable's prefix.
  auto refused = apply_test_settings(RunSettings{}, R"({"backend_url":"http://backend.example"})");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(),
            "VANTORO_TEST_SETTINGS: Backend-Adresse nicht erlaubt (nur https mit Host, ohne Pfad): "
            "http://backend.example");
}

}  // namespace
}  // namespace vantoro::service
