// The sign-in through the ledger against the backend stand-in: which device token is enrolled, what is
// kept, what is logged and whom it wakes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/files.h"
#include "service/lessons/accounts.h"
#include "service/presence/ledger.h"
#include "service/presence/reconcile.h"
#include "testing/fake_clock.h"
#include "testing/file_text.h"
#include "testing/log_capture.h"
#include "testing/seeded_standin.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using vantoro::testing::logged;
using vantoro::testing::read_or_empty;

// Seed data handed to the base fixture: two students whose keys id_of and token_of look up in
// SetUp.
constexpr std::string_view kStudents = R"({"students": [
  {"key": "lena", "email": "lena.meier@schule.example.ch", "first_name": "Lena", "last_name": "Meier"},
  {"key": "max", "email": "max.muster@schule.example.ch", "first_name": "Max", "last_name": "Muster"}]})";
// Exactly 32 bytes, the shortest offered token that is enrolled as offered: the first test enrols
// a 31-byte offer as a generated token instead.
const std::string kToken32(32, 'a');

class SignInTest : public vantoro::testing::SeededStandInTest {
 protected:
  SignInTest() : SeededStandInTest(kStudents) {}
  void SetUp() override {
    ::setenv("COMPUTERNAME", "PC-LENA", 1);
    SeededStandInTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that call, so without this check the lookups
    // below would run on a failed seed.
    if (HasFatalFailure()) return;
    lena = id_of("lena");
    lena_token = token_of("lena");
    max_token = token_of("max");
    // The token's subject must be the seeded id, because sign_in sends `lena` as the account and
    // `lena_token` as the access token in one request.
    ASSERT_EQ(decode_jwt_sub(lena_token), lena);
  }
  void TearDown() override { ::unsetenv("COMPUTERNAME"); }

  // Each call runs the start-up reconciliation on the fake clock and the in-memory registry and
  // reads whatever state files are on disk, so tests remove the state tree before it to get a new
  // account.
  std::shared_ptr<Ledger> start_ledger() { return reconcile_at_start(clock, *registry); }

  // One sign-in of Lena as the dispatcher starts it; gives the service log's lines.
  std::string sign_in(const std::shared_ptr<Ledger>& ledger, std::optional<std::string> device_token,
                      std::string access_token = {}) {
    auto system = ledger_sign_in(ledger);
    // An empty ACCESS_TOKEN means the seeded token; a test cannot send an empty access token this
    // way.
    const SignInRequest request{lena, access_token.empty() ? lena_token : access_token,
                                std::move(device_token)};
    // Only the log lines written during the call are returned; the backend comes from the fixture,
    // not from the build.
    return logged([&] { sign_in_account(*system, backend(), {}, request); });
  }

  // Test builds have no backend built in (backend_config gives none there), so the address and key
  // of the seeded backend are handed in directly.
  std::optional<BackendConfig> backend() const {
    return BackendConfig{stand_in->url(), stand_in->publishable_key()};
  }

  // The recorded enroll_device requests add up over the whole test, so tests compare against a
  // size taken before the sign-in; a failed read counts as no requests.
  json::Array enrolments() {
    auto recorded = stand_in->requests("enroll_device");
    EXPECT_TRUE(recorded.ok()) << recorded.message();
    return recorded.ok() && recorded->as_array() ? *recorded->as_array() : json::Array{};
  }
  // Dereferences without checks: REQUEST must carry json.p_token as a string.
  static std::string enrolled_token(const json::Value& request) {
    return *request.find("json")->find("p_token")->as_string();
  }

  // The scripted REPLY answers the next TIMES enroll_device calls; for example times 2 with a 400
  // reply refuses a token and then its replacement.
  void script_enrolment(std::string_view reply, int times) {
    ASSERT_TRUE(stand_in
                    ->script(R"({"match":{"function":"enroll_device"},"reply":)" + std::string(reply) +
                             R"(,"times":)" + std::to_string(times) + "}")
                    .ok());
  }

  // Compared as the whole log, trailing newline included, so any extra line fails the test.
  std::string signed_in_line() const { return "[SERVICE][INFO] [logbook] Konto " + lena + " angemeldet.\n"; }
  static std::string failed_line(std::string_view error) {
    return "[SERVICE][ERROR] [logbook] Anmelden fehlgeschlagen: " + std::string(error) + "\n";
  }

  vantoro::testing::TempRoot root;
  vantoro::testing::FakeClock clock;
  std::unique_ptr<platform::Registry> registry = platform::memory_registry();
  // Filled in SetUp from the seed: the account id and the access tokens of both students.
  std::string lena, lena_token, max_token;
};

TEST_F(SignInTest, ANewAccountKeepsTheTokenItEnrolledAndWakesUploadAndPlans) {
  const struct {
    std::string name;
    std::optional<std::string> offered;
    bool taken_as_offered;
  } cases[] = {
      {"none offered", std::nullopt, false},
      {"31 bytes: too short", std::string(31, 'b'), false},
      {"32 bytes", kToken32, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)platform::remove_tree(R"(C:\ProgramData\Vantoro\state)");
    // The state tree is removed before each case, so every case signs in a new account with no
    // stored token.
    auto ledger = start_ledger();
    const std::size_t before = enrolments().size();
    EXPECT_EQ(sign_in(ledger, c.offered), signed_in_line());

    const json::Array sent = enrolments();
    // Exactly one enrolment per case: an offer that is too short or missing is replaced before
    // sending, not retried.
    ASSERT_EQ(sent.size(), before + 1);
    const std::string token = enrolled_token(sent.back());
    if (c.taken_as_offered) {
      EXPECT_EQ(token, *c.offered);
    } else {
      // Example: with no offer or 31 bytes the enrolled token is 64 lowercase hex characters.
      EXPECT_EQ(token.size(), 64u);
      EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    EXPECT_EQ(device_token_for(*ledger, lena), token);
    // The tokens file holds exactly one entry, account id to enrolled token.
    EXPECT_EQ(read_or_empty(kDeviceTokensFile), R"({")" + lena + R"(":")" + token + R"("})");
    EXPECT_TRUE(account_registered(*ledger, lena));
    // A new account wakes both the logbook upload and the plan refresh.
    EXPECT_TRUE(ledger->logbook_upload_wake.take_pending());
    EXPECT_TRUE(ledger->plan_refresh_wake.take_pending());
    // The raw body text is checked here; p_replaces is true because COMPUTERNAME is set in SetUp.
    EXPECT_EQ(
        *sent.back().find("body")->as_string(),
        R"({"p_label":"PC-LENA","p_platform":"windows","p_replaces":true,"p_token":")" + token + R"("})");
    // The enrolment is authorised with the student's access token, not the device token.
    EXPECT_EQ(*sent.back().find("headers")->find("authorization")->as_string(), "Bearer " + lena_token);
  }
}

TEST_F(SignInTest, AKnownDeviceConfirmsItsTokenAndStoresNothing) {
  auto ledger = start_ledger();
  // The first sign-in registers the account; its wakes are drained below so the checks that follow
  // see only the second sign-in.
  ASSERT_EQ(sign_in(ledger, kToken32), signed_in_line());
  (void)ledger->logbook_upload_wake.take_pending();
  (void)ledger->plan_refresh_wake.take_pending();
  const std::string tokens = read_or_empty(kDeviceTokensFile);

  // For a known account no line is logged, and the 40-byte offer is ignored: the stored 32-byte
  // token is enrolled again.
  EXPECT_EQ(sign_in(ledger, std::string(40, 'c')), "");
  EXPECT_EQ(enrolled_token(enrolments().back()), kToken32);
  EXPECT_EQ(read_or_empty(kDeviceTokensFile), tokens);
  EXPECT_FALSE(ledger->logbook_upload_wake.take_pending());
  // A repeat sign-in wakes the plan refresh but not the upload.
  EXPECT_TRUE(ledger->plan_refresh_wake.take_pending());
}

TEST_F(SignInTest, ATakenTokenIsReplacedOnceForANewAccountOnly) {
  // Max's device holds the offered token, so the backend refuses it for Lena; a fresh one follows.
  auto max = ledger_sign_in(start_ledger());
  // The other student enrols kToken32 first, so the backend refuses it when the new account offers
  // it.
  sign_in_account(*max, backend(), {}, SignInRequest{*decode_jwt_sub(max_token), max_token, kToken32});
  (void)platform::remove_tree(R"(C:\ProgramData\Vantoro\state)");

  auto ledger = start_ledger();
  const std::size_t before = enrolments().size();
  EXPECT_EQ(sign_in(ledger, kToken32), signed_in_line());
  const json::Array sent = enrolments();
  // Two enrolments: the refused offer and one generated replacement, which is then kept.
  ASSERT_EQ(sent.size(), before + 2);
  EXPECT_EQ(enrolled_token(sent[before]), kToken32);
  EXPECT_NE(enrolled_token(sent[before + 1]), kToken32);
  EXPECT_EQ(device_token_for(*ledger, lena), enrolled_token(sent[before + 1]));

  // Taken twice: the second answer stands.
  (void)platform::remove_tree(R"(C:\ProgramData\Vantoro\state)");
  auto again = start_ledger();
  // Both scripted refusals are used up by one sign-in: the generated token and its single
  // replacement are each refused, two more requests in all.
  script_enrolment(R"({"status":400,"json":{"code":"P0001","message":"device_token_taken"}})", 2);
  EXPECT_EQ(sign_in(again, std::nullopt), failed_line("device_token_taken"));
  EXPECT_EQ(enrolments().size(), before + 4);
  // A failed sign-in stores no token and wakes nothing.
  EXPECT_EQ(device_token_for(*again, lena), std::nullopt);
  EXPECT_FALSE(again->logbook_upload_wake.take_pending());
  EXPECT_FALSE(again->plan_refresh_wake.take_pending());

  // A stored token that is taken is not replaced.
  ASSERT_TRUE(platform::write_file(kDeviceTokensFile, R"({")" + lena + R"(":")" + kToken32 + R"("})"));
  // The written tokens file makes the account known with kToken32, which the backend itself still
  // refuses.
  auto known = start_ledger();
  EXPECT_EQ(sign_in(known, std::nullopt), failed_line("device_token_taken"));
  // A stored token is enrolled once, with no replacement attempt, and stays stored after the
  // refusal.
  EXPECT_EQ(enrolments().size(), before + 5);
  EXPECT_EQ(device_token_for(*known, lena), kToken32);
}

TEST_F(SignInTest, FailuresAreOneLogLineAndWakeNothing) {
  ::unsetenv("COMPUTERNAME");
  auto ledger = start_ledger();
  // A 500 with an empty body and a 503 with an HTML body both log only the status as "HTTP
  // <code>".
  script_enrolment(R"({"status":500,"body":""})", 1);
  EXPECT_EQ(sign_in(ledger, std::nullopt), failed_line("HTTP 500"));
  script_enrolment(R"({"status":503,"body":"<html>down</html>"})", 1);
  EXPECT_EQ(sign_in(ledger, std::nullopt), failed_line("HTTP 503"));
  // The access token's last dot-separated segment is swapped for other text; only the error prefix
  // is compared, not the error itself.
  EXPECT_EQ(sign_in(ledger, std::nullopt, lena_token.substr(0, lena_token.rfind('.')) + ".c2lnbmF0dXJl")
                .rfind("[SERVICE][ERROR] [logbook] Anmelden fehlgeschlagen: ", 0),
            0u);
  EXPECT_EQ(device_token_for(*ledger, lena), std::nullopt);
  // After the failures no tokens file has been created.
  EXPECT_FALSE(platform::path_exists(kDeviceTokensFile));
  EXPECT_FALSE(ledger->logbook_upload_wake.take_pending());
  EXPECT_FALSE(ledger->plan_refresh_wake.take_pending());

  auto system = ledger_sign_in(ledger);
  EXPECT_EQ(logged([&] {
              // Without any backend the sign-in fails with its own log line and sends nothing.
              sign_in_account(*system, std::nullopt, {}, SignInRequest{lena, lena_token, {}});
            }),
            failed_line("Kein Backend eingebaut"));

  // Without COMPUTERNAME the device is "Windows" and replaces nothing.
  EXPECT_EQ(sign_in(ledger, std::nullopt), signed_in_line());
  const json::Array sent = enrolments();
  // "json" is the parsed form of the recorded body that the first test reads as text.
  const json::Value& body = *sent.back().find("json");
  EXPECT_EQ(*body.find("p_label"), json::Value("Windows"));
  // Without COMPUTERNAME p_replaces is false.
  EXPECT_EQ(*body.find("p_replaces"), json::Value(false));
}

}  // namespace
}  // namespace vantoro::service
