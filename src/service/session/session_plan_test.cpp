/*
 * Tests that apply_profile_mode turns a focus profile's JSON into session rules. App exceptions
 * become unique lower-case executable names, and a malformed profile falls back to an allowlist
 * with no apps and no website rule. The website modes are covered too, as are the sign-in domains
 * an allowlist always gains, checked against the shared JSON list.
 */
#include "service/session/session_plan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shared/json/json.h"

namespace vantoro::service {
namespace {

json::Value parse(std::string_view text) {
  auto value = json::from_text<json::Value>(text);
  EXPECT_TRUE(value.ok()) << text;
  return *value;
}

TEST(ApplyProfileMode, AppModeAndExceptionsBecomeTheAppList) {
  const SessionPlan plan = apply_profile_mode(parse(R"({
    "app_mode": "blocklist",
    "app_exceptions": ["  'C:\\Tools\\Word.EXE' ", "\"Steam.exe\"", "steam.exe", "/usr/bin/", 7, null, "ÄRGER.exe"]
  })"));
  EXPECT_EQ(plan.mode, "blocklist");
  // The Word entry loses its spaces, quotes and folder. Both Steam entries give steam.exe, which
  // is kept once. "/usr/bin/" leaves an empty name, and 7 and null are not text, so those three
  // drop out. "ÄRGER.exe" shows that lower-casing reaches letters beyond ASCII.
  EXPECT_EQ(plan.app_list, (std::vector<std::string>{"word.exe", "steam.exe", "ärger.exe"}));
}

TEST(ApplyProfileMode, MalformedProfilesNeverFail) {
  for (const char* text : {R"({})", R"({"app_mode": 1, "app_exceptions": "word.exe"})", R"([1,2])",
                           R"("blocklist")", R"({"app_mode": "Blocklist"})"}) {
    const SessionPlan plan = apply_profile_mode(parse(text));
    // "Blocklist" differs in case from "blocklist", so like a non-text mode it gives the
    // allowlist.
    EXPECT_EQ(plan.mode, "allowlist") << text;
    EXPECT_TRUE(plan.app_list.empty()) << text;
    EXPECT_FALSE(plan.web_mode.has_value()) << text;
  }
}

TEST(ApplyProfileMode, WebsiteRules) {
  const SessionPlan allow = apply_profile_mode(
      parse(R"({"web_mode": "allowlist", "web_allowed": ["moodle.ch", 3, "accounts.google.com"]})"));
  ASSERT_EQ(allow.web_mode, "allowlist");
  // accounts.google.com is both a profile entry and a sign-in domain, and add_unique keeps it
  // once: 2 own entries plus 12 sign-in domains minus 1 gives 13. The profile's entries come
  // first, and the number 3 is dropped.
  ASSERT_EQ(allow.web_domains.size(), 13u);  // two own, eleven further sign-in domains
  EXPECT_EQ(allow.web_domains[0], "moodle.ch");
  EXPECT_EQ(allow.web_domains[1], "accounts.google.com");
  EXPECT_EQ(std::count(allow.web_domains.begin(), allow.web_domains.end(), "accounts.google.com"), 1);

  const SessionPlan block =
      apply_profile_mode(parse(R"({"web_mode": "blocklist", "web_blocked": ["tiktok.com"]})"));
  EXPECT_EQ(block.web_mode, "blocklist");
  EXPECT_EQ(block.web_domains, (std::vector<std::string>{"tiktok.com"}));

  // Any other mode blocks its list; with nothing to block there is no website rule.
  EXPECT_EQ(apply_profile_mode(parse(R"({"web_mode": "x", "web_blocked": ["a.ch"]})")).web_mode, "blocklist");
  // An empty blocked list leaves web_mode unset, and so does a list whose only entry is not text.
  EXPECT_FALSE(apply_profile_mode(parse(R"({"web_mode": "blocklist", "web_blocked": []})")).web_mode);
  EXPECT_FALSE(apply_profile_mode(parse(R"({"web_blocked": [1]})")).web_mode);
}

// An allowlist keeps signing in possible, in this order: Microsoft's sign-in hosts and the hosts of its
// sign-in pages' assets, Google's account hosts, static and user content, Apple ID; the same list as the
// front end's.
TEST(ApplyProfileMode, AllowlistAddsTheSharedSignInDomainsInOrder) {
  const std::vector<std::string> expected = {
      "login.microsoftonline.com", "login.live.com",       "login.microsoft.com",
      "aadcdn.msauth.net",         "aadcdn.msftauth.net",  "logincdn.msftauth.net",
      "accounts.google.com",       "accounts.youtube.com", "gstatic.com",
      "googleusercontent.com",     "appleid.apple.com",    "idmsa.apple.com"};
  EXPECT_EQ(apply_profile_mode(parse(R"({"web_mode": "allowlist"})")).web_domains, expected);
  EXPECT_EQ(apply_profile_mode(parse(R"({"web_mode": "allowlist", "web_allowed": []})")).web_domains,
            expected);

  // The shared list is read as raw bytes and must parse to the same twelve names in the same
  // order.
  std::ifstream file(VANTORO_SIGN_IN_DOMAINS_JSON, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  auto shared = json::from_text<std::vector<std::string>>(text.str());
  ASSERT_TRUE(shared.ok());
  EXPECT_EQ(*shared, expected);
}

}  // namespace
}  // namespace vantoro::service
