/*
 * Checks which access tokens yield an account id, the length, alphabet and variation of device
 * tokens, and how the two state files are written, refused and set aside. It also checks how the
 * console user's SID is found. The file tests share a fixture holding a TempRoot for each test's
 * lifetime, under which the fixed ProgramData paths are read and written.
 */
#include "service/lessons/accounts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/session.h"
#include "shared/text/base64.h"
#include "testing/file_text.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using vantoro::testing::read_or_empty;

// A lower-case id in account-id form, the expected result of every accepted token.
constexpr std::string_view kId = "0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11";

// Encodes a JSON text as one unpadded base64url segment, the only encoding decode_jwt_sub accepts.
std::string segment(std::string_view json) {
  return text::base64_encode(json, text::Base64Alphabet::UrlUnpadded);
}

TEST(DecodeJwtSub, ReadsOnlyAnAccountIdFromThePayload) {
  const std::string header = segment(R"({"alg":"HS256","typ":"JWT"})");
  const std::string good =
      segment(R"({"sub":"0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11","role":"authenticated"})");
  // Each row names a token and its expected account; nullopt means the token must be refused. The
  // rows cover the dot positions, case, padding, the 36-character length, the alphabet, non-string
  // or missing "sub", and non-object or undecodable payloads.
  const struct {
    std::string name;
    std::string token;
    std::optional<std::string> account;
  } cases[] = {
      {"three segments", header + "." + good + ".signature", std::string(kId)},
      {"one dot: everything after it", header + "." + good, std::string(kId)},
      {"more dots: the second segment", header + "." + good + ".a.b", std::string(kId)},
      {"upper case is lowered",
       header + "." + segment(R"({"sub":"0B7C5C2E-0D0F-4C59-9A8E-3F1F0E6C2A11"})") + ".s", std::string(kId)},
      {"dashes anywhere", header + "." + segment(R"({"sub":"------------------------------------"})") + ".s",
       std::string(36, '-')},
      {"no dot", good, std::nullopt},
      {"only a header segment", header + ".", std::nullopt},
      {"padding",
       header + "." + text::base64_encode(R"({"sub":"0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11"})") + ".s",
       std::nullopt},
      {"35 characters", header + "." + segment(R"({"sub":"0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a1"})") + ".s",
       std::nullopt},
      {"37 characters", header + "." + segment(R"({"sub":"0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a111"})") + ".s",
       std::nullopt},
      {"a g", header + "." + segment(R"({"sub":"0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a1g"})") + ".s",
       std::nullopt},
      {"a path", header + "." + segment(R"({"sub":"../../../../../../../../../../etc/x"})") + ".s",
       std::nullopt},
      {"a number", header + "." + segment(R"({"sub":123456789012345678901234567890123456})") + ".s",
       std::nullopt},
      {"no sub", header + "." + segment(R"({"role":"anon"})") + ".s", std::nullopt},
      {"not an object", header + "." + segment(R"(["0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11"])") + ".s",
       std::nullopt},
      {"not JSON", header + "." + segment("sub") + ".s", std::nullopt},
      {"not base64url", header + ".e30+.s", std::nullopt},
      {"empty", "", std::nullopt},
  };
  // The row name goes into the failure message so a failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(decode_jwt_sub(c.token), c.account) << c.name;
}

TEST(DeviceToken, IsSixtyFourLowerCaseHexDigitsFromTheRandomGenerator) {
  auto a = new_device_token();
  auto b = new_device_token();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 64u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  // Two draws differing only checks that the generator is used; it does not prove randomness.
  EXPECT_NE(*a, *b);
}

class AccountFilesTest : public ::testing::Test {
 protected:
  vantoro::testing::TempRoot root;
};

TEST_F(AccountFilesTest, DeviceTokensReadBackAndForeignKeysNameNoFile) {
  EXPECT_TRUE(read_device_tokens().empty());
  // The entries are given out of order; the expected text lists them in byte order of the ids, as
  // the map keeps them.
  save_device_tokens({{"b" + std::string(kId).substr(1), "t2"}, {std::string(kId), "t1"}});
  EXPECT_EQ(read_or_empty(kDeviceTokensFile),
            R"({"0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11":"t1","bb7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11":"t2"})");
  EXPECT_EQ(read_device_tokens().size(), 2u);

  // Only account ids are ever stored: another key is damage, and names no file.
  for (std::string_view damaged : {R"({"../x":"t","0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11":"t1"})", "", "{",
                                   R"({"0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11":1})", "[]"}) {
    // The damaged texts are a path-like key, an empty file, a truncated object, a non-string value
    // and an array. Each must read as empty and leave its exact text in the .corrupt file beside
    // it.
    ASSERT_TRUE(platform::write_file(kDeviceTokensFile, damaged));
    EXPECT_TRUE(read_device_tokens().empty()) << damaged;
    EXPECT_EQ(read_or_empty(std::string(kDeviceTokensFile) + ".corrupt"), damaged);
  }
}

TEST_F(AccountFilesTest, AUserIsBoundAndUnboundOnlyForTheirOwnAccount) {
  constexpr std::string_view kSid = "S-1-5-21-0-0-0-1000";
  const std::string other = "9f0e1d2c-3b4a-4958-8776-655443322110";
  ASSERT_TRUE(platform::create_directories(R"(C:\ProgramData\Vantoro\state)"));
  // A file that is not JSON reads as no user rather than as an error.
  ASSERT_TRUE(platform::write_file(kWindowsUsersFile, "not json"));
  records::Users users = read_windows_users();
  EXPECT_EQ(users, records::Users{});

  bind_account_to_console_user(users, kSid, kId, true);
  // The first binding is saved at once, with console written as null.
  EXPECT_EQ(read_or_empty(kWindowsUsersFile),
            R"({"accounts":{"S-1-5-21-0-0-0-1000":"0b7c5c2e-0d0f-4c59-9a8e-3f1f0e6c2a11"},"console":null})");

  // Unchanged bindings are not written again.
  ASSERT_TRUE(platform::remove_file(kWindowsUsersFile));
  // The file was removed first, so any save would recreate it: a repeated sign-in and a sign-out
  // for another account must both leave it absent and the binding in place.
  bind_account_to_console_user(users, kSid, kId, true);
  bind_account_to_console_user(users, kSid, other, false);
  EXPECT_FALSE(platform::path_exists(kWindowsUsersFile));
  EXPECT_EQ(users.accounts.at(std::string(kSid)), kId);

  // Signing out the bound account removes the binding and saves, so reading back gives the same
  // empty map.
  bind_account_to_console_user(users, kSid, kId, false);
  EXPECT_TRUE(users.accounts.empty());
  EXPECT_EQ(read_windows_users(), users);
}

TEST_F(AccountFilesTest, TheConsoleUserComesFromTheConsoleSession) {
  EXPECT_EQ(console_user_sid(), std::nullopt);  // no console session
  // A console session whose token has no SID still gives no value.
  ASSERT_TRUE(platform::write_console_stand_in(platform::ConsoleStandIn{1, std::nullopt, false, {}}));
  EXPECT_EQ(console_user_sid(), std::nullopt);  // nobody signed in
  ASSERT_TRUE(
      platform::write_console_stand_in(platform::ConsoleStandIn{1, "S-1-5-21-0-0-0-1000", false, {}}));
  EXPECT_EQ(console_user_sid(), "S-1-5-21-0-0-0-1000");
}

}  // namespace
}  // namespace vantoro::service
