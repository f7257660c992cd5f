/*
 * Integration tests of processes, in a fresh system root holding probe programs installed under
 * Windows paths. The probe can spawn another probe, sleep, exit with a code or make a pipe
 * request, so a chain chrome.exe, cmd.exe, vantoro-bridge.exe is built and found through
 * snapshot_processes by name and parent. Lookups retry in bounded real time because a started
 * process shows up only after a while. Other tests cover run_program's output and exit codes,
 * detached starts and the SID form of uids.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/process.h"
#include "testing/eventually.h"
#include "testing/programs.h"
#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

using namespace std::chrono_literals;

LaunchOptions detached() {
  LaunchOptions options;
  options.detached = true;
  return options;
}

// The first entry in snapshot order whose file name matches exactly and, when PARENT is given,
// whose parent matches; the probes share one binary, so the name and the parent tell them apart.
std::optional<ProcessEntry> find_entry(std::string_view exe, std::optional<ProcessId> parent = std::nullopt) {
  for (const auto& entry : snapshot_processes()) {
    if (entry.exe == exe && (!parent || entry.parent_pid == *parent)) return entry;
  }
  return std::nullopt;
}

// Waits (in real time, bounded) until a process of that name shows up: starting a process takes what it
// takes.
ProcessEntry await_entry(std::string_view exe, ProcessId parent) {
  std::optional<ProcessEntry> entry;
  // The assignment inside the predicate keeps the last lookup, so the entry that ended the wait is
  // the one returned.
  if (testing::eventually([&] { return (entry = find_entry(exe, parent)).has_value(); })) return *entry;
  ADD_FAILURE() << exe << " did not start";
  // The test is marked failed but goes on with a default entry whose pid is 0.
  return {};
}

class ProcessTest : public ::testing::Test {
 protected:
  testing::TempRoot root;
  // The same probe under three Windows paths; each path's file name is what the snapshot shows and
  // its full path what image_path returns.
  std::string chrome = testing::install_program(VANTORO_PROBE, R"(C:\Browsers\chrome.exe)");
  std::string cmd = testing::install_program(VANTORO_PROBE, R"(C:\Windows\System32\cmd.exe)");
  std::string bridge =
      testing::install_program(VANTORO_PROBE, R"(C:\Program Files\Vantoro\vantoro-bridge.exe)");
};

TEST_F(ProcessTest, SnapshotShowsAChainWithImagesParentsAndCreationOrder) {
  // chrome starts cmd, which starts the bridge, which sleeps.
  auto chrome_pid = start_program(chrome, {chrome, "spawn", cmd, "spawn", bridge, "sleep"});
  ASSERT_TRUE(chrome_pid) << chrome_pid.message();
  const ProcessEntry cmd_entry = await_entry("cmd.exe", *chrome_pid);
  const ProcessEntry bridge_entry = await_entry("vantoro-bridge.exe", cmd_entry.pid);

  auto bridge_process = Process::open(bridge_entry.pid);
  auto cmd_process = Process::open(cmd_entry.pid);
  auto chrome_process = Process::open(*chrome_pid);
  ASSERT_TRUE(bridge_process && cmd_process && chrome_process);
  EXPECT_EQ(*bridge_process->image_path(), R"(C:\Program Files\Vantoro\vantoro-bridge.exe)");
  EXPECT_EQ(*cmd_process->image_path(), R"(C:\Windows\System32\cmd.exe)");
  EXPECT_EQ(*bridge_process->parent_pid(), cmd_entry.pid);
  EXPECT_EQ(*cmd_process->parent_pid(), *chrome_pid);
  // Each parent started its child, so it was created no later than that child.
  EXPECT_LE(*chrome_process->creation_time(), *cmd_process->creation_time());
  EXPECT_LE(*cmd_process->creation_time(), *bridge_process->creation_time());
  auto self = Process::open(current_process_id());
  ASSERT_TRUE(self);
  // The whole chain runs as the test's user, so the SIDs match.
  EXPECT_EQ(*bridge_process->user_sid(), *self->user_sid());
  // One process looked up alone reads as the snapshot shows it.
  const auto bridge_alone = process_entry(bridge_entry.pid);
  ASSERT_TRUE(bridge_alone);
  EXPECT_EQ(bridge_alone->exe, bridge_entry.exe);
  EXPECT_EQ(bridge_alone->parent_pid, cmd_entry.pid);
  EXPECT_TRUE(self->cpu_time().ok());

  // Ending the innermost process unwinds the chain; what was opened no longer answers.
  ASSERT_TRUE(bridge_process->terminate(1));
  EXPECT_TRUE(bridge_process->wait_for_exit(testing::kRealLimit));
  EXPECT_FALSE(bridge_process->running());
  EXPECT_FALSE(bridge_process->image_path());
  EXPECT_FALSE(bridge_process->cpu_time());
  // 128 + 9 = 137: the run ended by signal 9, the SIGKILL terminate sent to the bridge at the
  // chain's end.
  EXPECT_EQ(*wait_for_child(*chrome_pid), 128 + 9);
  EXPECT_FALSE(process_entry(bridge_entry.pid));  // reaped by then
}

TEST_F(ProcessTest, RunsProgramsWithTheirOutputAndExitCode) {
  // Nothing serves that name, so the probe's connect fails, it writes the OS error to standard
  // error and exits 1.
  auto run = run_program(cmd, {cmd, "request", R"(\\.\pipe\nobody_here)", "Ping"});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_EQ(run->errors, "No such file or directory (os error 2)\n");
  auto exit7 = run_program(cmd, {cmd, "exit", "7"});
  ASSERT_TRUE(exit7);
  EXPECT_EQ(exit7->exit_code, 7);
  // A program file that is not there fails run_program itself rather than giving a run with an
  // exit code.
  auto missing = run_program(R"(C:\Windows\System32\nothing.exe)", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "No such file or directory (os error 2)");
  EXPECT_FALSE(start_program(R"(C:\nothing.exe)", {}, detached()));
}

TEST_F(ProcessTest, DetachedProgramsRunOnAlone) {
  auto pid = start_program(cmd, {cmd, "sleep"}, detached());
  ASSERT_TRUE(pid) << pid.message();
  auto process = Process::open(*pid);
  ASSERT_TRUE(process);
  EXPECT_TRUE(process->running());
  // Detached, the program is not the test's child.
  EXPECT_NE(*process->parent_pid(), current_process_id());
  // Never a zombie of the test, so wait_for_exit, not wait_for_child, watches it end.
  ASSERT_TRUE(process->terminate(1));
  EXPECT_TRUE(process->wait_for_exit(testing::kRealLimit));
}

TEST(ProcessIdentity, SidsMapToUidsAndBack) {
  EXPECT_EQ(sid_for_uid(0), "S-1-5-18");
  EXPECT_EQ(sid_for_uid(1000), "S-1-5-21-0-0-0-1000");
  EXPECT_EQ(uid_for_sid("S-1-5-18"), 0u);
  EXPECT_EQ(uid_for_sid("S-1-5-21-0-0-0-1000"), 1000u);
  // Rejected: no digits, a trailing non-digit, uid 0 in the account form (root is only S-1-5-18),
  // a SID of another authority, and the empty string.
  for (std::string_view bad :
       {"S-1-5-21-0-0-0-", "S-1-5-21-0-0-0-12x", "S-1-5-21-0-0-0-0", "S-1-5-32-544", ""}) {
    EXPECT_EQ(uid_for_sid(bad), std::nullopt) << bad;
  }
  // Id 0 is never opened as a process.
  EXPECT_FALSE(Process::open(0));
  auto self = current_executable_path();
  ASSERT_TRUE(self);
  // The test binary lives outside the system root, so its Windows path is on the host drive Z:.
  EXPECT_TRUE(self->starts_with("Z:\\")) << *self;
}

}  // namespace
}  // namespace vantoro::platform
