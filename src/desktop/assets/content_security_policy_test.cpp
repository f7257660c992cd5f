#include "desktop/assets/content_security_policy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantoro::desktop {
namespace {

using ::testing::HasSubstr;

// Keys absent from the map read as empty.
FrontendSettings settings(std::string mode, std::map<std::string, std::string, std::less<>> values) {
  return {std::move(mode), std::move(values)};
}

// The hosts of the shipped build as the front end names them today.
FrontendSettings production_like() {
  return settings(
      "production",
      {{"VITE_BACKEND_URL", "https://qmvkzrtelpahwnxyduob.supabase.co"},
       {"VITE_ANALYTICS_HOST", "https://eu.i.posthog.com"},
       {"VITE_CRASH_DSN", "https://3b7e1f0c9a2d@o4508123456789012.ingest.de.sentry.io/4508123456789013"},
       {"VITE_FONTS_CSS_URL", "https://fonts.googleapis.com/css2?family=Inter:wght@400;800&display=swap"},
       {"VITE_FONTS_FILE_ORIGIN", "https://fonts.gstatic.com"}});
}

TEST(ContentSecurityPolicy, ProductionHostsGiveTheWildcardsInTheFixedOrder) {
  auto policy = compose_content_security_policy(production_like());
  ASSERT_TRUE(policy.ok()) << policy.message();
  // The backend's wildcards come first in connect-src because the backend precedes analytics and
  // crash reports in the setting table. The crash address loses its user part and path. Only the
  // font stylesheet's origin is kept, so the semicolon in its query never reaches the text that
  // page_content_security_policy splits on semicolons.
  EXPECT_EQ(policy->text,
            "default-src 'self'; "
            "script-src 'self'; "
            "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
            "font-src 'self' data: https://fonts.gstatic.com; "
            "img-src 'self' data:; "
            "connect-src 'self' https://*.supabase.co wss://*.supabase.co https://eu.i.posthog.com "
            "https://*.ingest.de.sentry.io");
  EXPECT_TRUE(policy->left_out.empty());
}

TEST(ContentSecurityPolicy, LoopbackStandInsStandAsThemselves) {
  auto policy = compose_content_security_policy(
      settings("desktop-e2e", {{"VITE_BACKEND_URL", "http://127.0.0.1:54321"},
                               {"VITE_ANALYTICS_HOST", "http://127.0.0.1:54322"},
                               {"VITE_CRASH_DSN", "http://0123456789abcdef@127.0.0.1:54323/1"},
                               {"VITE_FONTS_CSS_URL", ""},
                               {"VITE_FONTS_FILE_ORIGIN", ""}}));
  ASSERT_TRUE(policy.ok()) << policy.message();
  // Loopback addresses keep their ports and get no wildcard. The backend still gets a ws source,
  // while the others get only http.
  EXPECT_THAT(policy->text, HasSubstr("; connect-src 'self' http://127.0.0.1:54321 ws://127.0.0.1:54321 "
                                      "http://127.0.0.1:54322 http://127.0.0.1:54323"));
  // Empty font settings leave style-src and font-src with only their fixed sources.
  EXPECT_THAT(policy->text, HasSubstr("; style-src 'self' 'unsafe-inline'; font-src 'self' data:;"));
}

// Shipped defaults may name reserved hosts and leave analytics and crash reports empty.
TEST(ContentSecurityPolicy, EmptySettingsAddNothingAndAreReported) {
  auto policy = compose_content_security_policy(
      settings("production", {{"VITE_BACKEND_URL", "https://project.backend.invalid"},
                              {"VITE_ANALYTICS_HOST", ""},
                              {"VITE_CRASH_DSN", ""}}));
  ASSERT_TRUE(policy.ok()) << policy.message();
  // "project.backend.invalid" has the parent "backend.invalid", which contains a dot, so it still
  // gets a wildcard.
  EXPECT_EQ(policy->text,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
            "img-src 'self' data:; connect-src 'self' https://*.backend.invalid wss://*.backend.invalid");
  ASSERT_EQ(policy->left_out.size(), 4u);  // both font settings missing, analytics and crash reports empty
  // Index 2 is the analytics note because notes follow table order: the two missing font settings
  // come first, the backend is set and adds no note, and analytics comes next.
  EXPECT_EQ(policy->left_out[2],
            "VITE_ANALYTICS_HOST is empty in mode \"production\": connect-src allows no product analytics");
}

// A wildcard never spans a top-level domain: a host without a parent domain stands as itself.
TEST(ContentSecurityPolicy, HostsWithoutParentDomainStandAsThemselves) {
  auto policy = compose_content_security_policy(
      settings("production", {{"VITE_BACKEND_URL", "https://vantoro.invalid:8443/rest"},
                              {"VITE_CRASH_DSN", "https://k@10.1.2.3/1"}}));
  ASSERT_TRUE(policy.ok()) << policy.message();
  EXPECT_THAT(policy->text,
              HasSubstr("connect-src 'self' https://vantoro.invalid:8443 wss://vantoro.invalid:8443 "
                        "https://10.1.2.3"));
}

TEST(ContentSecurityPolicy, AnUnreadableSettingStopsTheBuild) {
  auto policy =
      compose_content_security_policy(settings("production", {{"VITE_BACKEND_URL", "supabase.co"}}));
  ASSERT_FALSE(policy.ok());
  EXPECT_THAT(policy.message(), HasSubstr("VITE_BACKEND_URL"));
}

TEST(ContentSecurityPolicy, PageHashesGoToScriptSrcOnly) {
  auto policy = compose_content_security_policy(production_like());
  ASSERT_TRUE(policy.ok());
  const std::string_view hashes[] = {"'sha256-AAAA'", "'sha256-BBBB'"};
  const std::string page = page_content_security_policy(policy->text, hashes, {});
  EXPECT_THAT(page, HasSubstr("; script-src 'self' 'sha256-AAAA' 'sha256-BBBB'; "));
  EXPECT_THAT(page, HasSubstr("; style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "));
  EXPECT_EQ(page.find("nonce"), std::string::npos);
  // With no hashes at all the policy comes back byte for byte, so splitting and rejoining on "; "
  // loses nothing.
  EXPECT_EQ(page_content_security_policy(policy->text, {}, {}), policy->text);
}

}  // namespace
}  // namespace vantoro::desktop
