// A process id names a client only while the client runs. Against the real service: the pipe's limits per
// process count a process, not a process id, so a process that gets the id of an ended one, whose connections
// another process still holds open, is served; and a client that ends while the service looks at it is not
// taken for the desktop application whose image a new process with its id runs. Run in a pid namespace of its
// own (unshare, as root), where the test chooses the next process id through /proc/sys/kernel/ns_last_pid.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/step_hold.h"
#include "service/runtime/settings.h"
#include "testing/end_child.h"
#include "testing/eventually.h"
#include "testing/piped_child.h"
#include "testing/programs.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;

constexpr const char* kUnshare = "/usr/bin/unshare";
// Set for the run of this test inside its own pid namespace.
constexpr const char* kInOwnNamespace = "VANTORO_TEST_OWN_PID_NAMESPACE";
constexpr const char* kNextPid = "/proc/sys/kernel/ns_last_pid";
constexpr auto kReplyWithin = 10s;
constexpr int kTries = 3;
// Exit codes of the children beyond a count of replies.
constexpr int kFailed = 100;
constexpr int kOwnLimitNotReached = 101;
constexpr int kIdNotReused = 102;

// A socket of this process, closed at the end.
class Socket {
 public:
  Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

  int fd() const { return fd_; }
  bool connect_to(const std::string& path) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }

 private:
  int fd_;
};

// The exit code of the child PID once it has ended; -1 when it did not end by itself in time (it is ended
// then).
int exit_code_of(pid_t pid) {
  int status = 0;
  pid_t reaped = 0;
  vantoro::testing::eventually([&] { return (reaped = ::waitpid(pid, &status, WNOHANG)) != 0; });
  if (reaped != pid) {
    vantoro::testing::end_child(pid);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the service answers a Ping on a connection of this process of its own (false: closed at once).
bool pinged(std::string_view pipe_name) {
  auto connection = platform::connect_pipe(pipe_name);
  if (!connection || !connection->write_all("\"Ping\"\n")) return false;
  auto reply = connection->read_line(64, kReplyWithin);
  return reply && *reply == "\"Pong\"\n";
}

// In a child: connects SOCKETS (all but the last) from this process, so that they count as its own, then
// tries the last. Ends with 0 when that last one was closed at once, the process's limit being reached.
[[noreturn]] void connect_up_to_the_limit(const std::vector<Socket>& sockets, const std::string& path) {
  for (std::size_t i = 0; i + 1 < sockets.size(); ++i) {
    if (!sockets[i].connect_to(path)) ::_exit(kFailed);
  }
  const Socket& beyond = sockets.back();
  if (!beyond.connect_to(path)) ::_exit(kFailed);
  // A request that finds the connection closed already was refused all the same.
  if (::send(beyond.fd(), "\"Ping\"\n", 7, MSG_NOSIGNAL) != 7) ::_exit(0);
  char byte = 0;
  timeval limit{static_cast<time_t>(std::chrono::seconds(kReplyWithin).count()), 0};
  ::setsockopt(beyond.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const ssize_t got = ::recv(beyond.fd(), &byte, 1, 0);
  ::_exit(got == 0 || (got < 0 && errno == ECONNRESET) ? 0 : kOwnLimitNotReached);
}

// The next process started gets PID, when no process has it.
bool next_pid_is(pid_t pid) {
  std::ofstream next(kNextPid);
  next << pid - 1;
  next.flush();
  return static_cast<bool>(next);
}

bool can_run_in_own_pid_namespace() {
  if (::geteuid() != 0 || !std::filesystem::exists(kUnshare)) return false;
  vantoro::testing::PipedChildOptions probe;
  probe.arguments = {"--pid", "--fork", "--mount-proc", "/bin/sh", "-c", std::string("test -w ") + kNextPid};
  auto run = vantoro::testing::run_piped_child(kUnshare, "", probe);
  return run.ok() && run->exit_code == 0;
}

// The test itself, in a pid namespace of its own (this process is its first process).
void served_with_the_pid_of_an_ended_process() {
  vantoro::testing::TempRoot root;
  vantoro::testing::StandaloneService service(VANTORO_SERVICE_EXE, kServicePipeName);
  ASSERT_TRUE(service.ready());
  auto path = platform::pipe_host_path(kServicePipeName);
  ASSERT_TRUE(path);

  // A process connects as often as one process may with its requests still arriving, and sees a further
  // connection of its own closed at once. The sockets are made here, so this process holds them on once it
  // has ended.
  const std::size_t limit = PipeSettings{}.arriving_per_process;
  std::vector<Socket> sockets(limit + 1);
  for (const Socket& socket : sockets) ASSERT_GE(socket.fd(), 0);
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) connect_up_to_the_limit(sockets, *path);
  ASSERT_EQ(exit_code_of(ended), 0) << "the first process's own limit";
  sockets.pop_back();
  // Its start time and the next one's are told apart in clock ticks (10 ms).
  std::this_thread::sleep_for(50ms);

  // A new process with the ended one's id.
  ASSERT_TRUE(next_pid_is(ended));
  const pid_t reused = ::fork();
  ASSERT_GE(reused, 0);
  if (reused == 0) {
    if (::getpid() != ended) ::_exit(kIdNotReused);
    int served = 0;
    for (int i = 0; i < kTries; ++i) served += pinged(kServicePipeName) ? 1 : 0;
    ::_exit(served);
  }
  const int served = exit_code_of(reused);
  ASSERT_NE(served, kIdNotReused) << "no process got the id " << ended << " again";
  std::cout << "a new process with the id " << ended << " of an ended one, whose " << sockets.size()
            << " connections another process holds: served " << served << " of " << kTries << " tries\n";
  EXPECT_EQ(served, kTries);
  // The ended process's connections are still open, held by this process: the new one was served beside them.
  for (const Socket& socket : sockets) {
    char byte = 0;
    const ssize_t got = ::recv(socket.fd(), &byte, 1, MSG_DONTWAIT);
    const int error = errno;
    EXPECT_EQ(got, -1);
    EXPECT_EQ(error, EAGAIN);
  }
}

constexpr std::string_view kServiceFolder = R"(C:\Program Files\Vantoro)";

// Whether the service, held before each peer check (platform/step_hold.h), has reached the Nth.
bool peer_check_reached(int n) {
  return vantoro::testing::eventually([&] {
    return std::filesystem::exists(platform::system_root() + "/test-hold/reached-" + std::to_string(n));
  });
}
void let_peer_check_go(int n) {
  std::filesystem::create_directories(platform::system_root() + "/test-hold/go-" + std::to_string(n));
}

// The test itself, in a pid namespace of its own.
void not_taken_for_the_app_that_gets_its_id() {
  vantoro::testing::TempRoot root;
  const std::string service_exe = vantoro::testing::install_program(
      VANTORO_SERVICE_EXE, std::string(kServiceFolder) + R"(\vantoro-service.exe)");
  const std::string app_exe =
      vantoro::testing::install_program(VANTORO_PROBE, std::string(kServiceFolder) + R"(\vantoro.exe)");
  const std::string app_host = platform::host_path(app_exe).value_or(app_exe);
  vantoro::testing::StandaloneService service(
      platform::host_path(service_exe).value_or(service_exe), kServicePipeName, kReplyWithin,
      {{std::string(platform::kStepHoldVariable), "peer " + std::string(kServiceFolder)}});
  ASSERT_TRUE(service.ready());
  // The connection that found the service ready.
  ASSERT_TRUE(peer_check_reached(1));
  let_peer_check_go(1);
  auto path = platform::pipe_host_path(kServicePipeName);
  ASSERT_TRUE(path);

  // A client sends a request only the application may make and waits until the service has taken its
  // connection. The socket is made here, so this process reads the reply.
  Socket socket;
  ASSERT_GE(socket.fd(), 0);
  int let_go[2];
  ASSERT_EQ(::pipe(let_go), 0);
  const pid_t client = ::fork();
  ASSERT_GE(client, 0);
  if (client == 0) {
    ::close(let_go[1]);
    constexpr std::string_view kRequest = "\"GetSessionStatus\"\n";
    if (!socket.connect_to(*path) || ::send(socket.fd(), kRequest.data(), kRequest.size(), MSG_NOSIGNAL) !=
                                         static_cast<ssize_t>(kRequest.size()))
      ::_exit(kFailed);
    char byte = 0;
    (void)!::read(let_go[0], &byte, 1);
    ::_exit(0);
  }
  ::close(let_go[0]);
  const bool held = peer_check_reached(2);
  ::close(let_go[1]);
  ASSERT_TRUE(held) << "the service never took the client's connection";
  ASSERT_EQ(exit_code_of(client), 0);

  // While the service holds before its peer check, the client has ended and a program of the application's
  // image runs with its id.
  ASSERT_TRUE(next_pid_is(client));
  const pid_t app = ::fork();
  ASSERT_GE(app, 0);
  if (app == 0) {
    if (::getpid() != client) ::_exit(kIdNotReused);
    ::execl(app_host.c_str(), "vantoro.exe", "sleep", static_cast<char*>(nullptr));
    ::_exit(kFailed);
  }
  const bool runs_the_app =
      app == client && vantoro::testing::eventually([&] {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/" + std::to_string(app) + "/exe", error) == app_host;
      });
  let_peer_check_go(2);
  if (!runs_the_app) {
    vantoro::testing::end_child(app);
    GTEST_FAIL() << "no program of the application's image got the id " << client << " again";
  }

  // Whatever the check read by that id, the client had ended: its request is closed without a reply.
  timeval limit{static_cast<time_t>(std::chrono::seconds(kReplyWithin).count()), 0};
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char reply[512] = {};
  const ssize_t got = ::recv(socket.fd(), reply, sizeof reply - 1, 0);
  const int error = errno;
  vantoro::testing::end_child(app);
  // Closed with the request unread, it may read as a reset.
  EXPECT_TRUE(got == 0 || (got < 0 && error == ECONNRESET))
      << "the ended client's request got: " << (got > 0 ? reply : std::strerror(error));
}

// Runs the current test again inside a pid namespace of its own, where BODY runs.
void in_own_pid_namespace(void (*body)()) {
  if (std::getenv(kInOwnNamespace) != nullptr) return body();
  if (!can_run_in_own_pid_namespace())
    GTEST_SKIP() << "needs root and unshare for a pid namespace of its own";
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  vantoro::testing::PipedChildOptions inside;
  inside.arguments = {"--pid", "--fork", "--mount-proc",
                      std::filesystem::read_symlink("/proc/self/exe").string(),
                      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()};
  inside.environment = {{kInOwnNamespace, "1"}};
  auto run = vantoro::testing::run_piped_child(kUnshare, "", inside);
  ASSERT_TRUE(run);
  std::cout << run->output << run->errors;
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_NE(run->output.find("[  PASSED  ] 1 test."), std::string::npos);
}

TEST(PipeReusedPid, AProcessWithTheIdOfAnEndedOneWhoseConnectionsAreStillOpenIsServed) {
  in_own_pid_namespace(served_with_the_pid_of_an_ended_process);
}

TEST(PipeReusedPid, AClientThatEndsWhileItIsCheckedIsNotTakenForTheAppThatGetsItsId) {
  in_own_pid_namespace(not_taken_for_the_app_that_gets_its_id);
}

}  // namespace
}  // namespace vantoro::service
