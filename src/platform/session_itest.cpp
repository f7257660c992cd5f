/*
 * Checks the console-session calls against the console file written by write_console_stand_in:
 * which session is at the console, whether it is locked, who is signed in there, and starting a
 * program as that user with an environment built for the account. Each test gets its own temporary
 * root, so the file starts out absent. user_of opens a started process and waits for it to become
 * the installed probe before it reads the process's user.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/session.h"
#include "platform/win_error.h"
#include "testing/eventually.h"
#include "testing/programs.h"
#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

using namespace std::chrono_literals;

// sid_for_uid turns this uid into a SID ending in 65534, which the as-user test expects to read
// back from the started process.
constexpr std::uint32_t kNobody = 65534;

class SessionTest : public ::testing::Test {
 protected:
  testing::TempRoot root;
  std::string app = testing::install_program(VANTORO_PROBE, R"(C:\Program Files\Vantoro\vantoro.exe)");

  // Waits for the started program to show up and returns its token's user.
  std::string user_of(ProcessId pid) {
    auto process = Process::open(pid);
    // Errors come back as text in place of a SID, so a failed open or wait shows up in the
    // EXPECT_EQ message.
    if (!process) return process.message();
    // The program runs as its user once it has exec'd: wait for its image to be the app.
    if (!testing::eventually([&] { return process->image_path().value_or("") == app; }))
      return "never started";
    return process->user_sid().value_or("?");
  }
};

TEST_F(SessionTest, NoStandInMeansNoConsoleSession) {
  EXPECT_EQ(active_console_session_id(), kNoConsoleSession);
  // With no file, no session has a token, whatever id is asked for.
  EXPECT_EQ(error_code(query_user_token(1).error()), kErrorNoToken);
  ASSERT_TRUE(
      write_console_stand_in({.session_id = 2, .sid = std::nullopt, .as_caller = false, .environment = {}}));
  EXPECT_EQ(active_console_session_id(), 2u);
  // A session written without a sid has nobody signed in, so its token also fails with
  // ERROR_NO_TOKEN.
  EXPECT_EQ(error_code(query_user_token(2).error()), kErrorNoToken);  // nobody signed in
  // Session 1 is no longer the console session once the file names session 2.
  EXPECT_EQ(error_code(query_user_token(1).error()), kErrorNoToken);
}

TEST_F(SessionTest, TheLockStateIsTheConsoleSessionsOnly) {
  // With no file there is no session, so the lock state is unknown rather than false.
  EXPECT_EQ(session_locked(1), std::nullopt);
  ASSERT_TRUE(write_console_stand_in({.session_id = 1,
                                      .sid = sid_for_uid(kNobody),
                                      .as_caller = false,
                                      .environment = {},
                                      .locked = false}));
  EXPECT_EQ(session_locked(1), false);
  ASSERT_TRUE(write_console_stand_in(
      {.session_id = 1, .sid = sid_for_uid(kNobody), .as_caller = false, .environment = {}, .locked = true}));
  EXPECT_EQ(session_locked(1), true);
  // Only the session named in the file has a lock state.
  EXPECT_EQ(session_locked(2), std::nullopt);
}

TEST_F(SessionTest, StartsTheProgramAsTheConsoleUserWithItsOwnEnvironment) {
  if (::geteuid() != 0) GTEST_SKIP() << "starting as another user needs root";
  // The user must be able to reach the program inside the temporary root.
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  ASSERT_TRUE(write_console_stand_in({.session_id = 1,
                                      .sid = sid_for_uid(kNobody),
                                      .as_caller = false,
                                      .environment = {{"DISPLAY", ":7"}}}));
  auto token = query_user_token(active_console_session_id());
  ASSERT_TRUE(token) << token.message();
  EXPECT_EQ(token->uid, kNobody);
  auto env = user_environment(*token);
  EXPECT_EQ(env["DISPLAY"], ":7");
  // The system root variable points at this test's temporary root.
  EXPECT_EQ(env[std::string(kSystemRootVariable)], root.path());
  // Checks that the block is built for the user's account and is not copied from this process's
  // environment.
  EXPECT_EQ(env.count("VANTORO_TEST_ONLY_IN_CALLER"), 0u);
  EXPECT_FALSE(env["USER"].empty());

  auto pid = start_program_as_user(*token, app, {app, "sleep"}, env);
  ASSERT_TRUE(pid) << pid.message();
  // The SID of uid 65534 shows that the program runs as the console user and not as root.
  EXPECT_EQ(user_of(*pid), "S-1-5-21-0-0-0-65534");
  auto process = Process::open(*pid);
  // Ends the probe with exit code 1 and waits for it, so no child outlives the test.
  ASSERT_TRUE(process && process->terminate(1));
  EXPECT_TRUE(process->wait_for_exit(testing::kRealLimit));
}

// as_caller overrides the signed-in SID, so the program runs as this process's user and the test
// needs no root.
TEST_F(SessionTest, AsCallerStartsTheProgramAsTheCallersUser) {
  ASSERT_TRUE(write_console_stand_in(
      {.session_id = 1, .sid = sid_for_uid(kNobody), .as_caller = true, .environment = {}}));
  auto token = query_user_token(1);
  ASSERT_TRUE(token);
  auto pid = start_program_as_user(*token, app, {app, "sleep"}, user_environment(*token));
  ASSERT_TRUE(pid) << pid.message();
  EXPECT_EQ(user_of(*pid), *Process::open(current_process_id())->user_sid());
  auto process = Process::open(*pid);
  ASSERT_TRUE(process && process->terminate(1));
  EXPECT_TRUE(process->wait_for_exit(testing::kRealLimit));
}

}  // namespace
}  // namespace vantoro::platform
