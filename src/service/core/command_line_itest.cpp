/*
 * Drives the built service program and its send tool as child processes. A StandaloneService
 * starts "--standalone" and ends it when it goes out of scope. The tests check the pipe's answers,
 * the service log, the exit code and standard error of each command-line switch, and a concurrent
 * burst of clients. Each test that talks to the service first waits until the pipe accepts a
 * connection, so no request is sent before the pipe exists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "service/core/test_settings.h"
#include "service/runtime/settings.h"
#include "testing/file_text.h"
#include "testing/pipe_client.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using vantoro::testing::read_or_empty;
using namespace std::chrono_literals;

const std::string kServiceExe = platform::windows_path_of(VANTORO_SERVICE_EXE);
const std::string kSendExe = platform::windows_path_of(VANTORO_SEND);
constexpr std::string_view kLog = R"(C:\ProgramData\Vantoro\service.log)";
// Upper bound on one reply line read in the burst test: 1 << 20 is 1,048,576 bytes.
constexpr std::size_t kMaxReply = 1 << 20;

// A standalone service on the test's own root, ended from outside at the end.
class StandaloneService {
 public:
  StandaloneService() {
    // Only the first argument chooses the mode, so the trailing "ignored" has no effect on the
    // run.
    auto pid = platform::start_program(kServiceExe, {kServiceExe, "--standalone", "ignored"});
    if (pid) pid_ = *pid;
  }
  // Terminates with exit code 1 and then waits for the child, so the process has ended before the
  // next test starts its own. A process that can no longer be opened is still waited for.
  ~StandaloneService() {
    if (!pid_) return;
    if (auto process = platform::Process::open(*pid_)) (void)process->terminate(1);
    (void)platform::wait_for_child(*pid_);
  }
  bool started() const { return pid_.has_value(); }

 private:
  std::optional<platform::ProcessId> pid_;
};

class ServiceProgram : public ::testing::Test {
 protected:
  vantoro::testing::TempRoot root_;
};

TEST_F(ServiceProgram, StandaloneAnswersOverThePipeAndLogs) {
  StandaloneService service;
  ASSERT_TRUE(service.started());
  ASSERT_TRUE(vantoro::testing::connect_eventually(kServicePipeName));

  auto sent = platform::run_program(kSendExe, {kSendExe});
  ASSERT_TRUE(sent.ok()) << sent.message();
  EXPECT_EQ(sent->exit_code, 0) << sent->errors;
  EXPECT_EQ(sent->output, "\"Pong\"\n");

  const std::string log = read_or_empty(kLog);
  EXPECT_EQ(log.find("\n["), 0u) << log;  // an empty line before the banner
  EXPECT_NE(log.find("] === Service gestartet (PID "), std::string::npos);
  EXPECT_NE(log.find("][INFO] Vantoro Service gestartet.\n"), std::string::npos);
  EXPECT_NE(log.find("][INFO] Pipe bereit. Warte auf Verbindungen...\n"), std::string::npos);
  // A build without backend is no fault.
  EXPECT_NE(log.find("][INFO] [logbook] Kein Backend eingebaut, Upload aus.\n"), std::string::npos);
}

// A second standalone service finds the pipe taken by the first: it has failed, and its exit code says so.
TEST_F(ServiceProgram, AStandaloneServiceWhosePipeIsTakenExitsWithAFailure) {
  StandaloneService first;
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(vantoro::testing::connect_eventually(kServicePipeName));
  platform::LaunchOptions options;
  // Sets pipe_attempt_pause_ms to 10 through the test-settings variable, so the second service
  // spends little time retrying the taken pipe before it gives up with exit code 1.
  options.environment[std::string(kTestSettingsVariable)] = R"({"pipe_attempt_pause_ms":10})";
  auto second = platform::run_program(kServiceExe, {kServiceExe, "--standalone"}, options);
  ASSERT_TRUE(second.ok()) << second.message();
  EXPECT_EQ(second->exit_code, 1) << second->errors;
}

TEST_F(ServiceProgram, CommandLineSwitches) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string errors;
  };
  // Matching is case-sensitive and only the first argument counts, so "--INSTALL" and "-install"
  // are refused even with "--standalone" after them. Uninstall removes its traces before the
  // service, so both provision lines come before its failure. Install returns 0 despite the
  // missing bridge because the provisioning result is ignored once the service itself is
  // installed.
  const Case cases[] = {
      {{"--INSTALL"},
       1,
       "Unbekanntes Argument: --INSTALL. Verwende --install, --uninstall, --clean-stop oder --standalone.\n"},
      {{"-install", "--standalone"},
       1,
       "Unbekanntes Argument: -install. Verwende --install, --uninstall, --clean-stop oder --standalone.\n"},
      // Nothing was installed: no manifest folder is there to remove, and that is said.
      {{"--uninstall"},
       1,
       "[SERVICE][INFO] [PROVISION] Der Ordner C:\\ProgramData\\Vantoro\\nmh fehlt; nichts entfernt.\n"
       "[SERVICE][INFO] [PROVISION] System-Spuren entfernt (deprovision).\n"
       "[INSTALL] Fehler: IO error in winapi call\n"},
      // Installed all the same when no bridge lies beside the service; only its registration is missing.
      {{"--install"},
       0,
       "[SERVICE][ERROR] [PROVISION] vantoro-bridge.exe nicht gefunden — NMH nicht gesetzt.\n"},
      // On a fresh machine the mark creates the state folder, closed to users like every writer's.
      {{"--clean-stop", "--install"},
       0,
       "[SERVICE][INFO] [persist] State-Ordner ACL gehärtet (SYSTEM+Admins).\n"},
  };
  // Each case runs the program once with its arguments after the program path and compares the
  // exit code and standard error exactly. All cases share one root and run in order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args = {kServiceExe};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = platform::run_program(kServiceExe, args);
    ASSERT_TRUE(run.ok()) << run.message();
    EXPECT_EQ(run->exit_code, c.exit_code);
    EXPECT_EQ(run->errors, c.errors);
  }
  // The administrative commands log to standard error only.
  EXPECT_FALSE(platform::path_exists(kLog));
  // The "--clean-stop" case wrote this flag, and no later case removes it, so it is still there at
  // the end.
  EXPECT_TRUE(platform::path_exists(R"(C:\ProgramData\Vantoro\state\clean_stop.flag)"));
}

TEST_F(ServiceProgram, OutsideTheServiceManagerTheServiceModeRefusesToStart) {
  auto run = platform::run_program(kServiceExe, {kServiceExe});
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_EQ(run->exit_code, 1);
  // Here rfind with position 0 tests that standard error begins with the prefix; the text between
  // prefix and suffix is not compared.
  EXPECT_EQ(run->errors.rfind("Konnte nicht als Service starten: ", 0), 0u) << run->errors;
  EXPECT_NE(run->errors.find(". Verwende --standalone fuer Dev-Modus.\n"), std::string::npos) << run->errors;
}

TEST_F(ServiceProgram, ABurstOfClientsGetsEveryParsedRequestAnswered) {
  StandaloneService service;
  ASSERT_TRUE(service.started());
  ASSERT_TRUE(vantoro::testing::connect_eventually(kServicePipeName));

  // Thread t takes clients t, t+100, t+200 and so on below 1000, ten each. Every client whose
  // index ends in 9 sends the misspelt "Pnig", so 100 of the 1000 are garbage and 900 must get the
  // Pong line.
  constexpr int kClients = 1000;
  constexpr int kThreads = 100;
  std::atomic<int> answered{0}, unanswered_garbage{0}, failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < kClients; i += kThreads) {
        const bool garbage = i % 10 == 9;
        auto client = vantoro::testing::connect_eventually(kServicePipeName);
        if (!client || !client->write_all(garbage ? "\"Pnig\"\n" : "\"Ping\"\n")) {
          ++failures;
          continue;
        }
        auto reply = client->read_line(kMaxReply, 20s);
        // A garbage request counts only when its reply is empty, that is, nothing was sent back.
        // Any other outcome counts as a failure, including a read error or no line within 20 s.
        if (!reply)
          ++failures;
        else if (garbage && reply->empty())
          ++unanswered_garbage;
        else if (!garbage && *reply == "\"Pong\"\n")
          ++answered;
        else
          ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(answered.load(), kClients - kClients / 10);
  EXPECT_EQ(unanswered_garbage.load(), kClients / 10);
}

}  // namespace
}  // namespace vantoro::service
