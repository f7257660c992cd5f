// vantoro-invoke installed as vantoro.exe beside the real service: the commands as the desktop app runs them,
// the service stopped, an impostor holding the pipe, and the student's UI log whatever other users did to it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "desktop/core/pipe_client.h"
#include "desktop/core/ui_log.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "testing/end_child.h"
#include "testing/eventually.h"
#include "testing/fake_service_program.h"
#include "testing/file_text.h"
#include "testing/programs.h"
#include "testing/second_user.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::desktop {
namespace {

constexpr std::string_view kApp = R"(C:\Program Files\Vantoro\vantoro.exe)";

struct Invocation {
  int exit_code = -1;
  std::string output;
};

Invocation invoke(std::string_view command, std::string_view arguments = "{}") {
  const std::string app(kApp);
  auto run = platform::run_program(app, {app, std::string(command), std::string(arguments)});
  if (!run) return {-1, "run: " + run.message()};
  return {run->exit_code, run->output};
}

std::string resolved(std::string_view json) { return "{\"ok\":" + std::string(json) + "}\n"; }
std::string rejected(std::string_view text) { return "{\"rejected\":\"" + std::string(text) + "\"}\n"; }

class InvokeAsApp : public ::testing::Test {
 protected:
  testing::TempRoot root;
};

TEST_F(InvokeAsApp, RunsTheSessionAndLessonCommandsOnTheRealService) {
  // The telemetry context names the service's own backend, which nothing here needs to reach.
  testing::StandaloneService service(
      testing::StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_INVOKE}, kServicePipeName,
      std::chrono::seconds(20), {{"VANTORO_TEST_SETTINGS", R"({"backend_url":"https://backend.invalid"})"}});
  ASSERT_TRUE(service.ready());

  Invocation start = invoke("start_blocklist_mode",
                            R"({"blockedApps":["Game.exe"],"timerSeconds":1500,"lockType":"timer"})");
  EXPECT_EQ(start.exit_code, 0);
  EXPECT_EQ(start.output,
            "[UI] Sende 'StartBlocklistMode' an Service...\n" + resolved(R"("Blocklist aktiviert")"));

  Invocation status = invoke("get_session_status");
  EXPECT_EQ(status.exit_code, 0);
  EXPECT_TRUE(status.output.starts_with(R"({"ok":{"active":true,"timer_remaining":)")) << status.output;
  EXPECT_TRUE(status.output.ends_with(",\"was_restarted\":false}}\n")) << status.output;

  struct Row {
    std::string command;
    std::string arguments;
    std::string output;
  };
  const Row rows[] = {
      {"start_website_blocking", R"({"mode":"blocklist","domains":["games.example"]})",
       "[UI] Sende 'StartWebsiteBlocking' (blocklist) an Service...\n" + resolved(R"("Web rules ready")")},
      {"stop_website_blocking", "{}",
       "[UI] Sende 'StopWebsiteBlocking' an Service...\n" + resolved(R"("Web rules cleared")")},
      {"set_telemetry_context",
       R"({"deviceToken":"dt-secret","sessionId":"s-1","supabaseUrl":"https://backend.invalid","anonKey":"k-secret"})",
       "[UI] Sende 'SetTelemetryContext' an Service (session=s-1)...\n" + resolved(R"("Telemetrie aktiv")")},
      {"defer_update", "{}", resolved(R"("OK")")},
      {"get_lesson", "{}", resolved("null")},
      {"refresh_lesson", "{}", resolved(R"("OK")")},
      {"get_decisions", R"({"student":"00000000-0000-0000-0000-000000000001"})",
       resolved(R"({"auto_join":{},"skipped":[]})")},
      {"register_device_account", R"({"accessToken":"kein-token","deviceToken":null})",
       rejected("Login ohne gültiges Konto")},
      {"lesson_settings",
       R"({"student":"00000000-0000-0000-0000-000000000001","autoJoin":{},"signedIn":true})",
       rejected("Konto nicht angemeldet")},
      {"get_plan", R"({"student":"00000000-0000-0000-0000-000000000001","refresh":false})",
       rejected("not_signed_in")},
      {"lesson_decision",
       R"({"student":"00000000-0000-0000-0000-000000000001","lesson":{"session_id":"live"},"decision":"skipped","endsAt":"kein Zeitpunkt","retract":false})",
       rejected("Lektion ungültig")},
      {"lesson_join", R"({"student":"00000000-0000-0000-0000-000000000001","sessionId":"live","auto":false})",
       rejected("Gerät für dieses Konto noch nicht angemeldet")},
      {"lesson_join_planned",
       R"({"student":"00000000-0000-0000-0000-000000000001","lesson":{"schedule_id":"r","scheduled_start_at":"2026-09-01T08:00:00Z"}})",
       rejected("Konto nicht angemeldet")},
      {"end_session", "{}", "[UI] Sende 'EndSession' an Service...\n" + resolved(R"("Session beendet")")},
      {"get_session_status", "{}", resolved(R"({"active":false,"timer_remaining":0,"was_restarted":false})")},
      {"lesson_leave", "{}", resolved(R"("OK")")},
  };
  for (const auto& row : rows)
    EXPECT_EQ(invoke(row.command, row.arguments).output, row.output) << row.command;
}

TEST_F(InvokeAsApp, WithTheServiceStoppedTheLineIsPrintedAndThePipesTextRejects) {
  testing::StandaloneService service(
      testing::StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_INVOKE}, kServicePipeName);
  ASSERT_TRUE(service.ready());
  service.kill();

  Invocation end = invoke("end_session");
  EXPECT_EQ(end.exit_code, 1);
  const std::string line = "[UI] Sende 'EndSession' an Service...\n";
  const std::string refusal = "{\"rejected\":\"" + std::string(kUnreachablePrefix);
  EXPECT_EQ(end.output.substr(0, line.size() + refusal.size()), line + refusal) << end.output;
  EXPECT_TRUE(end.output.ends_with(" (os error 111)\"}\n"))
      << end.output;  // the socket is there, nobody listens
}

// The service's folder is closed to users, as it must be; the desktop app, running as the student, still
// writes its log there and rotates it, whatever another user did to the file.
class StudentsUiLog : public InvokeAsApp {
 protected:
  StudentsUiLog() { testing::open_to_other_users(root.path()); }

  // write_ui_log as the student, through the real program; its answer.
  std::string write(std::string_view message) {
    platform::LaunchOptions as_student;
    as_student.uid = student.uid();
    const std::string app(kApp);
    auto run = platform::run_program(
        app, {app, "write_ui_log", "{\"message\":\"" + std::string(message) + "\"}"}, as_student);
    return run ? run->output : "run: " + run.message();
  }

  // How long the program takes, started as the student, to refuse a command it does not know: a start that
  // waits for nothing (no lock, no service).
  std::chrono::steady_clock::duration start_that_waits_for_nothing() {
    platform::LaunchOptions as_student;
    as_student.uid = student.uid();
    const std::string app(kApp);
    const auto start = std::chrono::steady_clock::now();
    auto run = platform::run_program(app, {app, "kein_befehl"}, as_student);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(run && run->exit_code == 1) << (run ? run->output : run.message());
    return took;
  }

  static bool turn_is_free() {
    auto file = platform::SharedLogFile::open(kUiLogPath);
    return file && file->try_take_turn();
  }
  static bool cut_lock_is_free() {
    auto file = platform::SharedLogFile::open(kUiLogPath);
    return file && file->try_take_cut_lock();
  }

  void expect_no_writer_held_up(const std::vector<std::string>& holder_args,
                                const std::function<bool()>& held, int waits);

  testing::SecondUser student;
  testing::StandaloneService service{
      testing::StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_INVOKE}, kServicePipeName};
  const std::string host = platform::host_path(kUiLogPath).value();
};

TEST_F(StudentsUiLog, AGrownLogKeepsItsNewestLinesWithinTheLimit) {
  ASSERT_TRUE(service.ready());
  EXPECT_EQ(write("abc"), resolved("null"));
  EXPECT_TRUE(std::regex_match(testing::read_or_empty(kUiLogPath), std::regex(R"(\[\d+\.\d{3}\] abc\n)")));

  // Three times the limit, appended to the file the service opened to users.
  constexpr int kLinesWithinLimit = static_cast<int>(kUiLogLimitBytes / testing::kNumberedLineBytes);
  std::ofstream(host, std::ios::app) << testing::numbered_lines(1, 3 * kLinesWithinLimit);
  EXPECT_EQ(write("neu"), resolved("null"));
  EXPECT_EQ(testing::read_or_empty(kUiLogOlderPath),
            testing::numbered_lines(2 * kLinesWithinLimit + 1, kLinesWithinLimit));
  EXPECT_TRUE(std::regex_match(testing::read_or_empty(kUiLogPath), std::regex(R"(\[\d+\.\d{3}\] neu\n)")));
}

TEST_F(StudentsUiLog, ASparseLogOfATerabyteLeavesAtMostTheLimit) {
  ASSERT_TRUE(service.ready());
  // As large as this file system lets a file be, up to 1 TiB, without content.
  off_t size = off_t{1} << 40;
  while (::truncate(host.c_str(), size) != 0) {
    ASSERT_TRUE(errno == EFBIG || errno == EINVAL) << errno;
    size /= 2;
  }
  EXPECT_EQ(write("neu"), resolved("null"));
  struct stat older {};
  ASSERT_EQ(::stat(platform::host_path(kUiLogOlderPath)->c_str(), &older), 0);
  EXPECT_LE(static_cast<std::uint64_t>(older.st_size), kUiLogLimitBytes);
  EXPECT_TRUE(std::regex_match(testing::read_or_empty(kUiLogPath), std::regex(R"(\[\d+\.\d{3}\] neu\n)")));
}

// A program run as a third account that takes locks of the log and keeps them for a minute; ended and reaped
// (end_child) when it goes.
class LockHolder {
 public:
  LockHolder(std::uint32_t uid, const std::vector<std::string>& args) {
    platform::LaunchOptions as_other;
    as_other.uid = uid;
    auto started = platform::start_program(args.front(), args, as_other);
    if (!started) {
      error_ = started.message();
      return;
    }
    pid_ = static_cast<pid_t>(*started);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() { testing::end_child(pid_); }
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = 0;
  std::string error_;
};

// How many starts of the program that waits for nothing a writer may take beyond its waits, measured beside
// it (the sanitized program on a loaded machine, so two starts differ). No speed goal: the locks stay held
// for a minute, so a writer that came back within that gave up on them rather than waiting them out.
constexpr int kStartsAllowed = 3;

// Another account holds the log's locks and keeps them (HOLDER_ARGS, the program's path in Windows form
// first, started as that account, holds them once HELD tells so): the student's entry still gets written,
// without the rotation, and the call comes back after WAITS times UiLogWait's limit, one for each lock it
// waits for and does not get, and before that plus kStartsAllowed starts of the program as the student
// that touch no log, measured at the same time.
void StudentsUiLog::expect_no_writer_held_up(const std::vector<std::string>& holder_args,
                                             const std::function<bool()>& held, int waits) {
  ASSERT_TRUE(service.ready());
  testing::SecondUser other;
  LockHolder holder(other.uid(), holder_args);
  ASSERT_EQ(holder.error(), "");
  ASSERT_TRUE(testing::eventually(held));

  const std::string grown =
      testing::numbered_lines(1, static_cast<int>(kUiLogLimitBytes / testing::kNumberedLineBytes) + 1);
  std::ofstream(host, std::ios::app) << grown;
  const auto waited = waits * UiLogWait{}.limit;
  auto control = std::async(std::launch::async, [&] { return start_that_waits_for_nothing(); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(write("trotz Sperre"), resolved("null"));
  const auto took = std::chrono::steady_clock::now() - start;
  const auto one_start = control.get();
  const auto ms = [](auto duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  };
  std::cout << "write_ui_log as the student took " << ms(took) << " ms, waits " << ms(waited)
            << " ms, a start beside it that waits for nothing " << ms(one_start) << " ms\n";
  EXPECT_GE(took, waited);  // it did try for what was held
  EXPECT_LT(took, waited + kStartsAllowed * one_start)
      << ms(took) << " ms, a start that waits for nothing " << ms(one_start) << " ms";
  const std::string log = testing::read_or_empty(kUiLogPath);
  EXPECT_EQ(log.substr(0, grown.size()), grown);
  EXPECT_TRUE(std::regex_match(log.substr(grown.size()), std::regex(R"(\[\d+\.\d{3}\] trotz Sperre\n)")));
  // As the service made it: no rotation (its size only, so that a failure does not print a copied log).
  EXPECT_EQ(testing::read_or_empty(kUiLogOlderPath).size(), 0u);
  EXPECT_TRUE(held());  // still held
}

// The turn alone, as an exclusive flock: the writer waits for it once, then appends within the cut lock.
TEST_F(StudentsUiLog, ALockHeldByAnotherAccountHoldsNoWriterUp) {
  const std::string shell = platform::windows_path_of("/bin/sh");
  // The shell becomes the sleep that holds the lock, so ending it lets go.
  expect_no_writer_held_up(
      {shell, "-c", "exec 9>>\"$0\" && flock -x 9 && exec sleep 60", host}, [] { return !turn_is_free(); },
      1);
}

// The program that takes the cut lock as the stand-in takes it (an open-file-description lock on the byte
// 0x7FFFFFFF'FFFFFFFD) on FILE, and the turn as well when WITH_TURN, and keeps them.
std::vector<std::string> cut_lock_holder(const std::string& file, bool with_turn) {
  const std::string python = platform::windows_path_of("/usr/bin/python3");
  const std::string script = R"(
import fcntl, os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_APPEND)
fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0x7FFFFFFFFFFFFFFD, 1, 0))
if sys.argv[2] == "turn":
    fcntl.flock(fd, fcntl.LOCK_EX)
time.sleep(60)
)";
  return {python, "-c", script, file, with_turn ? "turn" : "cut"};
}

// The turn and the cut lock: the writer waits for each once and still appends.
TEST_F(StudentsUiLog, BothLocksHeldByAnotherAccountHoldNoWriterUp) {
  expect_no_writer_held_up(
      cut_lock_holder(host, true), [] { return !turn_is_free() && !cut_lock_is_free(); }, 2);
}

// The cut lock alone: the writer, which gets the turn, finds it held before it copies anything, so it neither
// copies nor waits, and appends.
TEST_F(StudentsUiLog, TheCutLockHeldByAnotherAccountCostsTheWriterNoCopy) {
  expect_no_writer_held_up(
      cut_lock_holder(host, false), [] { return turn_is_free() && !cut_lock_is_free(); }, 0);
}

TEST_F(InvokeAsApp, AnImpostorHoldingThePipeGetsNoRequest) {
  testing::install_program(VANTORO_INVOKE, kApp);
  testing::FakeServiceProgram::Options options{.program_host_exe = VANTORO_FAKE_SERVICE,
                                               .install_as = R"(C:\Users\Public\vantoro-service.exe)",
                                               .reply = R"({"Success":"OK"})",
                                               .replies_by_variant = {},
                                               .uid = std::nullopt};
  // Root's programs are trusted as the service's account; the impostor is an ordinary user.
  if (::geteuid() == 0) options.uid = 65534;
  testing::FakeServiceProgram impostor(options);
  ASSERT_TRUE(impostor.ready());

  const std::string refusal =
      rejected(std::string(kUnreachablePrefix) +
               R"(Pipe gehört einem fremden Programm: C:\\Users\\Public\\vantoro-service.exe)");
  Invocation telemetry =
      invoke("set_telemetry_context",
             R"({"deviceToken":"dt-secret","sessionId":"s-1","supabaseUrl":"https://x","anonKey":"k"})");
  EXPECT_EQ(telemetry.exit_code, 1);
  EXPECT_EQ(telemetry.output, "[UI] Sende 'SetTelemetryContext' an Service (session=s-1)...\n" + refusal);
  EXPECT_EQ(invoke("register_device_account", R"({"accessToken":"eyJ.secret","deviceToken":"dt"})").output,
            refusal);
  EXPECT_TRUE(impostor.requests().empty());
}

}  // namespace
}  // namespace vantoro::desktop
